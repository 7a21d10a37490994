#pragma once

#include "platform/Status.h"

#include <QString>

// Where the club database lives when no --database is given: beside the program when the
// file is there or the folder is writable, else in the user's data folder.
// (Korvane's file is another: its own name.)
QString DefaultDatabasePath(const QString& programFolder,
                            const QString& fileName = QStringLiteral("PLOMAR.db"));

class Database;

// Start-up of the club program up to the main menu: the decimal separator, and the database
// opened with its schema steps into db. On failure the message names the database and the
// reason.
Status StartPlomar(const QString& databaseLocation, Database* db);
