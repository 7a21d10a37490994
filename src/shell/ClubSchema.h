#pragma once

#include "Database.h"

#include <functional>

// The tables of the club database and the steps that bring an older database up to date.
namespace ClubSchema {

// One field of a table the programs create.
struct FieldSpec {
    const char* name;
    SqlDialect::FieldType type;
    int size;
    const char* defaultValue;
};

// Creates the table when the database has none of that name; an existing one stays as it is.
Status CreateTable(Database& db, const QString& name, const QList<FieldSpec>& fields);

// Field types as the older databases numbered them.
enum DaoType { DaoBoolean = 1, DaoLong = 4, DaoText = 10, DaoMemo = 12 };

// Adds the field when the table has none whose name, trimmed and in capitals, matches.
// (The zero-length flag is kept for the callers' sake: SQL text fields always take "".)
Status EnsureField(Database& db, const QString& table, const QString& field, int type, int size,
                   bool allowZeroLength);

// Creates "Combine" and then "Badges" when they are missing.
Status CreateCombineAndBadges(Database& db);

// Adds rows with ids n + 1 to 5 when table badges holds n < 5 rows.
Status TopUpBadges(Database& db);

// Creates the base tables a database lacks; a new pclanguage table gets the default texts.
Status CreateMissingTables(Database& db);

// Opens a program's database at a location: a missing SQLite file is created; a file that
// is not a database, or one that has tables but not ownTable (somebody else's database,
// "not <whose>"), is refused and left as it was; then prepare brings it up to date.
Database OpenOwnDatabase(const DatabaseLocation& where, const QString& ownTable, const QString& whose,
                         const std::function<Status(Database&)>& prepare, QString* error);

// Opens the club database at a location and runs the start-up schema steps. A missing
// SQLite file is created with the whole schema; a file that is not a club database is
// refused and left as it was.
Database OpenClubDatabase(const DatabaseLocation& where, QString* error);

} // namespace ClubSchema
