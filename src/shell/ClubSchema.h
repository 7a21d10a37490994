#pragma once

#include "platform/Database.h"

#include <QMap>
#include <functional>

// The tables of the club database and the steps that bring an older database up to date.
namespace ClubSchema
{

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

// Adds the texts whose number the table lacks, each through insert; texts already there,
// changed by the club or not, stay as they are.
Status FillMissingTexts(Database& db, const QString& table, const QList<QPair<int, QString>>& texts,
                        const std::function<Status(int, const QString&)>& insert);

// Licences (not blank) that more than one fancier holds.
QStringList SharedLicences(Database& db);
// Makes the database refuse a second fancier with a licence another one holds (blank
// licences stay free), unless fanciers already share one: then the windows' checks alone
// keep them apart.
// The index that finds a chip, compared in capitals, among every fancier's pigeons.
Status EnsureChipIndex(Database& db, const QString& table, const QString& field,
                       const QString& owner);
Status EnsureLicenceIndex(Database& db);

// Makes the database refuse a second row of the table with an id another row holds (two PCs
// adding at once), unless rows share one already.
Status EnsureUniqueIds(Database& db, const QString& table);

// What makes a database a program's own: the mark its SQLite files carry, and the tables an
// older database of the program (made before the mark) always has.
struct DatabaseKind {
    QString whose; // "a club database"
    qint32 applicationId = 0;
    QStringList tables;
    QMap<QString, QStringList> keyFields; // fields (small letters) some of them must have
};
DatabaseKind ClubDatabase();

// Opens a program's database at a location, bringing it up to date with prepare, all in
// one transaction. A missing SQLite file is made whole under another name and then put in
// place (a failure leaves no file; of two first starts one makes it). An empty PostgreSQL
// database is set up. Anything else that is not the program's own (an empty file, another
// program's database, a file that is not a database) is refused and left untouched.
Database OpenOwnDatabase(const DatabaseLocation& where, const DatabaseKind& kind,
                         const std::function<Status(Database&)>& prepare, QString* error);

// Opens the club database at a location and runs the start-up schema steps. A missing
// SQLite file is created with the whole schema; a file that is not a club database is
// refused and left as it was.
Database OpenClubDatabase(const DatabaseLocation& where, QString* error);

} // namespace ClubSchema
