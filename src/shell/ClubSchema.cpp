#include "ClubSchema.h"

#include "DefaultTexts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <functional>

namespace ClubSchema {

namespace {

using T = SqlDialect::FieldType;

using Field = FieldSpec;

struct Table {
    const char* name;
    QList<Field> fields;
};

const QList<Field> kPigeonFields = {
    {"fancier", T::Long, 0, nullptr},  {"country", T::Text, 0, nullptr},
    {"year", T::Text, 0, nullptr},     {"band", T::Text, 0, nullptr},
    {"sex", T::Text, 0, nullptr},      {"color", T::Text, 0, nullptr},
    {"elcode", T::Text, 0, nullptr},   {"delete", T::Boolean, 0, "FALSE"},
    {"volring", T::Text, 0, nullptr},  {"security", T::Text, 0, nullptr},
};

// Combine and Badges are not here: the start-up step creates them in every database.
const QList<Table>& baseTables()
{
    static const QList<Table> tables = {
        {"fanciers",
         {{"id", T::AutoId, 0, nullptr},
          {"licence", T::Text, 0, nullptr},
          {"name", T::Text, 0, nullptr},
          {"sort", T::Text, 0, nullptr},
          {"adress", T::Text, 0, nullptr},
          {"zip", T::Text, 0, nullptr},
          {"city", T::Text, 0, nullptr},
          {"district", T::Text, 0, nullptr},
          {"telephone", T::Text, 0, nullptr},
          {"fax", T::Text, 0, nullptr},
          {"email", T::Text, 0, nullptr},
          {"actief", T::Boolean, 0, "FALSE"},
          {"kxx", T::Single, 0, nullptr},
          {"kyy", T::Single, 0, nullptr}}},
        {"pigeons", kPigeonFields},
        {"backup", kPigeonFields},
        // Earlier lists of each fancier, kept so that a wrong save can be undone.
        {"listhistory", QList<Field>{{"generation", T::Long, 0, nullptr}, {"saved", T::Text, 0, nullptr}} +
                            kPigeonFields},
        {"settings",
         {{"com", T::Long, 0, nullptr},
          {"protocol", T::Long, 0, nullptr},
          {"clubid", T::Text, 0, nullptr},
          {"club", T::Text, 0, nullptr},
          {"converter", T::Boolean, 0, nullptr}}},
        {"language",
         {{"id", T::Long, 0, nullptr},
          {"default", T::Text, 0, nullptr},
          {"other", T::Text, 0, nullptr},
          {"spaans", T::Text, 0, nullptr}}},
        {"pclanguage",
         {{"id", T::Long, 0, nullptr},
          {"default", T::Text, 0, nullptr},
          {"other", T::Text, 0, nullptr}}},
    };
    return tables;
}

QString createStatement(const SqlDialect& dialect, const QString& name, const QList<Field>& fields)
{
    QStringList columns;
    for (const Field& f : fields) {
        QString column = dialect.id(QLatin1String(f.name)) + QLatin1Char(' ') +
                         dialect.typeName(f.type, f.size);
        if (f.defaultValue)
            column += QStringLiteral(" DEFAULT ") + QLatin1String(f.defaultValue);
        columns << column;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns.join(QStringLiteral(", ")));
}

} // namespace

Status CreateTable(Database& db, const QString& name, const QList<FieldSpec>& fields)
{
    if (db.hasTable(name))
        return Status::success(); // an existing table is not an error
    const Status created = db.exec(createStatement(db.dialect(), name, fields));
    if (!created)
        return Status::failure(QStringLiteral("The table %1 cannot be created: %2")
                                   .arg(name, created.message));
    return created;
}

namespace {

Status seedScreenTexts(Database& db)
{
    if (!db.transaction())
        return Status::failure(db.handle().lastError().text());
    for (const auto& [id, text] : DefaultScreenTexts()) {
        const Status row =
            db.exec(QStringLiteral("INSERT INTO pclanguage (id, \"default\", other) VALUES (?, ?, ?)"),
                    {id, text, QString()});
        if (!row) {
            db.rollback();
            return row;
        }
    }
    return db.commit() ? Status::success()
                       : Status::failure(QStringLiteral("The screen texts cannot be stored."));
}

SqlDialect::FieldType fromDao(int type)
{
    switch (type) {
    case DaoBoolean:
        return T::Boolean;
    case DaoLong:
        return T::Long;
    case DaoMemo:
        return T::Memo;
    default:
        return T::Text;
    }
}

} // namespace

Status EnsureField(Database& db, const QString& table, const QString& field, int type, int size,
                   bool /*allowZeroLength*/)
{
    if (!db.hasTable(table))
        return Status::failure(QStringLiteral("The table %1 is missing.").arg(table));
    const QString wanted = field.trimmed().toUpper();
    for (const QString& name : db.fieldNames(table)) {
        if (name.trimmed().toUpper() == wanted)
            return Status::success();
    }
    const SqlDialect& dialect = db.dialect();
    const Status added = db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                     .arg(table, dialect.id(field),
                                          dialect.typeName(fromDao(type), size)));
    if (!added)
        return Status::failure(QStringLiteral("The field %1 cannot be added to %2: %3")
                                   .arg(field, table, added.message));
    return added;
}

Status CreateCombineAndBadges(Database& db)
{
    const Status combine = CreateTable(db, QStringLiteral("Combine"),
                                       {{"id", T::Long, 0, nullptr},
                                        {"Naam", T::Text, 20, nullptr},
                                        {"L1", T::Long, 0, nullptr},
                                        {"L2", T::Long, 0, nullptr},
                                        {"L3", T::Long, 0, nullptr}});
    if (!combine)
        return combine;
    return CreateTable(db, QStringLiteral("Badges"),
                       {{"id", T::Long, 0, nullptr}, {"Badge", T::Text, 10, nullptr}});
}

Status TopUpBadges(Database& db)
{
    const int rows = db.scalar(QStringLiteral("SELECT count(*) FROM badges")).toInt();
    for (int id = rows + 1; id <= 5; ++id) {
        const Status added = db.exec(QStringLiteral("INSERT INTO badges (id) VALUES (?)"), {id});
        if (!added)
            return added;
    }
    return Status::success();
}

Status CreateMissingTables(Database& db)
{
    for (const Table& table : baseTables()) {
        const QString name = QLatin1String(table.name);
        if (db.hasTable(name))
            continue;
        const Status created = CreateTable(db, name, table.fields);
        if (!created)
            return created;
        if (name == QLatin1String("pclanguage")) {
            const Status seeded = seedScreenTexts(db);
            if (!seeded)
                return seeded;
        }
        if (name == QLatin1String("pigeons") || name == QLatin1String("listhistory"))
            db.exec(QStringLiteral("CREATE INDEX %1_fancier ON %1 (fancier)").arg(name));
    }
    return Status::success();
}

Database OpenOwnDatabase(const DatabaseLocation& where, const QString& ownTable, const QString& whose,
                         const std::function<Status(Database&)>& prepare, QString* error)
{
    Database db = Database::open(where, error);
    if (!db.isOpen())
        return db;
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("The database %1 cannot be used: %2").arg(db.describe(), why);
        db.close();
        return Database();
    };
    // Ours, or empty: anything else is somebody else's database and stays untouched.
    if (!db.tables().isEmpty() && !db.hasTable(ownTable))
        return fail(QStringLiteral("it is not %1 (it has no table %2).").arg(whose, ownTable));
    const Status prepared = prepare(db);
    if (!prepared)
        return fail(prepared.message);
    return db;
}

Database OpenClubDatabase(const DatabaseLocation& where, QString* error)
{
    return OpenOwnDatabase(where, QStringLiteral("fanciers"), QStringLiteral("a club database"),
                           [](Database& db) {
                               const std::function<Status()> steps[] = {
                                   [&] { return CreateMissingTables(db); },
                                   [&] {
                                       return EnsureField(db, QStringLiteral("Settings"), QStringLiteral("Converter"),
                                                          DaoBoolean, 1, true);
                                   },
                                   [&] { return CreateCombineAndBadges(db); },
                                   [&] { return TopUpBadges(db); },
                               };
                               for (const auto& step : steps) {
                                   const Status done = step();
                                   if (!done)
                                       return done;
                               }
                               return Status::success();
                           },
                           error);
}

} // namespace ClubSchema
