#pragma once

#include "platform/Database.h"

#include <QList>
#include <QString>

// Copies of a whole SQLite database: made by the user, and made by the programs before every
// step that replaces data in bulk (the last ten are kept). A PostgreSQL database is saved
// with the server's own tools instead (pg_dump); these calls then do nothing or say so.
namespace Backups
{

constexpr int KeptAutomatic = 10;

// A consistent copy of the database as it stands, even while other connections work on it.
// The file is written whole or not at all; an existing file is replaced.
Status BackupTo(Database& db, const QString& file);

// Puts the copy's rows in place of the database's, table by table, in one transaction (other
// connections may stay open). The copy must be a database of the same program (ownTable);
// the database as it stood is kept first as an automatic copy.
Status RestoreFrom(Database& db, const QString& file, const QString& ownTable);

// What a step replaces: the whole database (an import, a restore, a download of the whole
// clock), or one fancier's list, which the list history keeps already.
enum class Scope { WholeDatabase, OneFancier };

// Before a bulk replace: a copy into the folder "backups" beside the database, named after
// it, the time and the reason; only the newest KeptAutomatic stay. Nothing for PostgreSQL.
// For a one-fancier step at most one copy a day is made, so such a step costs the same
// whatever the size of the club. made tells the copy's file (empty when none was made), for
// Discard when the step it was made for changed nothing.
Status AutomaticBackup(Database& db, const QString& reason, QString* made = nullptr,
                       Scope scope = Scope::WholeDatabase);
// Removes an automatic copy made before a step that then failed: the database is as the
// copy before it holds, and the older copies stay among the newest kept.
void Discard(const QString& made);

// The automatic copies of this database, newest first.
QStringList AutomaticBackupFiles(const Database& db);

} // namespace Backups
