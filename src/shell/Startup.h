#pragma once

#include "Status.h"

#include <QString>

// Where the club database lives when no --database is given: beside the program when the
// file is there or the folder is writable, else in the user's data folder.
// (Korvane's file is another: its own name.)
QString DefaultDatabasePath(const QString& programFolder,
                            const QString& fileName = QStringLiteral("PLOMAR.db"));

// Start-up of the club program up to the main menu: decimal separator, database with its
// schema steps, run state and settings. On failure the message names the database and
// the reason.
Status StartPlomar(const QString& databaseLocation);
