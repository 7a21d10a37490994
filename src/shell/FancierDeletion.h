#pragma once

#include "platform/Database.h"

#include <QStringList>

// Asks whether the fancier is to be deleted; on Yes removes him and every pigeon of his.
// He leaves his combines; the backup copy is left alone. Returns false when nothing was deleted:
// error is then set when the database refused, and left empty when the answer was No.
bool DeleteFancier(Database& db, int fancierId, QString* error = nullptr);

// The names of the combines the fancier is a member of.
QStringList CombinesOf(Database& db, int fancierId);
// Inside the caller's transaction: the fancier leaves his combines, and the members after
// him move up a place, so a combine never keeps a place for a fancier who is gone.
Status LeaveCombines(Database& db, int fancierId);
