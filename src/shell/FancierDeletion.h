#pragma once

#include "Database.h"

// Asks whether the fancier is to be deleted; on Yes removes him and every pigeon of his.
// Combines and the backup copy are left alone. Returns false when nothing was deleted:
// error is then set when the database refused, and left empty when the answer was No.
bool DeleteFancier(Database& db, int fancierId, QString* error = nullptr);
