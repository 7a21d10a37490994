#include "shell/ClubSchema.h"

#include "shell/DefaultTexts.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace ClubSchema
{

namespace
{

using T = SqlDialect::FieldType;

using Field = FieldSpec;

struct Table {
    const char* name;
    QList<Field> fields;
};

const QList<Field> kPigeonFields = {
    {"fancier", T::Long, 0, nullptr}, {"country", T::Text, 0, nullptr},
    {"year", T::Text, 0, nullptr},    {"band", T::Text, 0, nullptr},
    {"sex", T::Text, 0, nullptr},     {"color", T::Text, 0, nullptr},
    {"elcode", T::Text, 0, nullptr},  {"delete", T::Boolean, 0, "FALSE"},
    {"volring", T::Text, 0, nullptr}, {"security", T::Text, 0, nullptr},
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
        {"listhistory",
         QList<Field>{{"generation", T::Long, 0, nullptr}, {"saved", T::Text, 0, nullptr}} +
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
        QString column =
            dialect.id(QLatin1String(f.name)) + QLatin1Char(' ') + dialect.typeName(f.type, f.size);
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
        return Status::failure(
            QStringLiteral("The table %1 cannot be created: %2").arg(name, created.message));
    return created;
}

namespace
{

} // namespace

Status FillMissingTexts(Database& db, const QString& table, const QList<QPair<int, QString>>& texts,
                        const std::function<Status(int, const QString&)>& insert)
{
    QSet<int> present;
    QSqlQuery q;
    QString error;
    if (!db.select(q, QStringLiteral("SELECT id FROM %1").arg(table), {}, &error))
        return Status::failure(error);
    while (q.next())
        present.insert(q.value(0).toInt());
    q.finish();
    for (const auto& [id, text] : texts) {
        if (present.contains(id))
            continue; // a club's own text is never overwritten
        const Status row = insert(id, text);
        if (!row)
            return Status::failure(QStringLiteral("The screen texts cannot be stored: ") +
                                   row.message);
    }
    return Status::success();
}

namespace
{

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
    const Status added =
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                    .arg(table, dialect.id(field), dialect.typeName(fromDao(type), size)));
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
        if (name == QLatin1String("pigeons") || name == QLatin1String("listhistory"))
            db.exec(QStringLiteral("CREATE INDEX %1_fancier ON %1 (fancier)").arg(name));
    }
    // A kept list is looked up by its generation.
    const Status indexed = db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS listhistory_generation ON listhistory (generation)"));
    if (!indexed)
        return indexed;
    // Every start fills in a default text the table lacks (a first start that stopped
    // half-way, an older database); the club's own texts stay as they are.
    return FillMissingTexts(
        db, QStringLiteral("pclanguage"), DefaultScreenTexts(), [&db](int id, const QString& text) {
            return db.exec(
                QStringLiteral("INSERT INTO pclanguage (id, \"default\", other) VALUES (?, ?, ?)"),
                {id, text, QString()});
        });
}

namespace
{

// A PostgreSQL lock only the programs' start-ups take: two starts on one database wait for
// each other instead of both creating the same tables.
constexpr qint64 kStartLock = 0x504C4F4D4152; // "PLOMAR"

QStringList missingTables(Database& db, const QStringList& wanted)
{
    QStringList missing;
    for (const QString& table : wanted) {
        if (!db.hasTable(table))
            missing << table;
    }
    return missing;
}

// Ours (marked, or an older one with every table and key field the program has always had),
// new (an empty PostgreSQL database), or refused with the reason. stamp: the mark is to be
// written (an older database of ours).
Status recognise(Database& db, const DatabaseKind& kind, bool* stamp)
{
    *stamp = false;
    const bool sqlite = db.dialect().isFile();
    if (sqlite) {
        const qint64 mark = db.scalar(QStringLiteral("PRAGMA application_id")).toLongLong();
        if (mark == kind.applicationId)
            return Status::success();
        if (mark != 0)
            return Status::failure(
                QStringLiteral("it is not %1: another program made it.").arg(kind.whose));
    }
    *stamp = sqlite;
    if (db.tables().isEmpty()) {
        if (sqlite) // a new file is made whole or not at all: an empty one is somebody else's
            return Status::failure(
                QStringLiteral("it holds no tables: it is not %1.").arg(kind.whose));
        return Status::success();
    }
    const QStringList missing = missingTables(db, kind.tables);
    if (!missing.isEmpty())
        return Status::failure(QStringLiteral("it is not %1 (it has no table %2).")
                                   .arg(kind.whose, missing.join(QStringLiteral(", "))));
    for (auto it = kind.keyFields.cbegin(); it != kind.keyFields.cend(); ++it) {
        QStringList fields = db.fieldNames(it.key());
        for (QString& f : fields)
            f = f.trimmed().toLower();
        for (const QString& wanted : it.value()) {
            if (!fields.contains(wanted))
                return Status::failure(
                    QStringLiteral("it is not %1 (its table %2 has no field %3).")
                        .arg(kind.whose, it.key(), wanted));
        }
    }
    return Status::success();
}

// One try at the start's steps in one transaction. writeLockNow: take the write lock at the
// start; without it a start that finds nothing to change writes nothing and waits for nobody.
Status prepareOnce(Database& db, const DatabaseKind& kind,
                   const std::function<Status(Database&)>& prepare, bool writeLockNow)
{
    const bool sqlite = db.dialect().isFile();
    if (!db.transaction(writeLockNow))
        return Status::failure(db.lastError());
    Status step = Status::success();
    if (!sqlite)
        step = db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kStartLock});
    bool stamp = false;
    if (step)
        step = recognise(db, kind, &stamp);
    if (!step) {
        db.rollback();
        return step; // refused: nothing was written
    }
    step = prepare(db);
    if (step && stamp)
        step = db.exec(QStringLiteral("PRAGMA application_id = %1").arg(kind.applicationId));
    return db.finish(step);
}

// Every step of a start in one transaction: done whole, or the database stays as it was.
Status prepareInOneGo(Database& db, const DatabaseKind& kind,
                      const std::function<Status(Database&)>& prepare)
{
    const Status done = prepareOnce(db, kind, prepare, false);
    // Something to change while another program was writing: once more, waiting for it.
    if (!done && db.dialect().isFile() && done.message.contains(QLatin1String("locked")))
        return prepareOnce(db, kind, prepare, true);
    return done;
}

// A new SQLite file is made under another name beside it and put in place once whole, so a
// start that fails (a full disk) leaves nothing, and of two first starts at once one makes
// the file and the other opens it.
Status createWhole(const DatabaseLocation& where, const DatabaseKind& kind,
                   const std::function<Status(Database&)>& prepare)
{
    const QFileInfo target(where.path);
    static QAtomicInt made;
    const QString temporary =
        target.absoluteDir().filePath(QStringLiteral(".%1.new-%2-%3")
                                          .arg(target.fileName())
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(made.fetchAndAddRelaxed(1)));
    // What a start that was killed half-way left behind.
    const QDir folder = target.absoluteDir();
    for (const QString& left : folder.entryList(
             {QStringLiteral(".%1.new-*").arg(target.fileName())}, QDir::Files | QDir::Hidden)) {
        const qint64 pid =
            left.section(QStringLiteral(".new-"), 1).section(QLatin1Char('-'), 0, 0).toLongLong();
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(left));
    }
    const auto removeTemporary = [&] {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")})
            QFile::remove(temporary + suffix);
    };
    removeTemporary();
    Status step = Status::success();
    {
        QString error;
        DatabaseLocation at = where;
        at.path = temporary;
        Database db = Database::open(at, &error);
        if (!db.isOpen())
            step = Status::failure(error);
        if (step && !db.transaction())
            step = Status::failure(db.lastError());
        if (step) {
            step = prepare(db);
            if (step)
                step =
                    db.exec(QStringLiteral("PRAGMA application_id = %1").arg(kind.applicationId));
            step = db.finish(step);
        }
        if (step) // kept in the file: every later connection shares the log
            db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        db.close();
    }
    if (step) {
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(target.absoluteFilePath());
        // link() never replaces: when another start was quicker, its file is the one.
        if (::link(from.constData(), to.constData()) != 0 && errno != EEXIST) {
            const int linkError = errno;
            // File systems without links: a rename, unless the file has come meanwhile.
            if (QFileInfo::exists(target.absoluteFilePath()) ||
                ::rename(from.constData(), to.constData()) != 0)
                step = QFileInfo::exists(target.absoluteFilePath())
                           ? Status::success()
                           : Status::failure(QString::fromLocal8Bit(std::strerror(linkError)));
        }
    }
    removeTemporary();
    if (!step)
        return Status::failure(QStringLiteral("The new database %1 could not be made: %2")
                                   .arg(target.absoluteFilePath(), step.message));
    return step;
}

} // namespace

Database OpenOwnDatabase(const DatabaseLocation& where, const DatabaseKind& kind,
                         const std::function<Status(Database&)>& prepare, QString* error)
{
    const bool sqlite = where.kind == DatabaseLocation::Kind::SqliteFile;
    if (sqlite) {
        const QFileInfo file(where.path);
        if (!file.exists()) {
            if (!file.absoluteDir().exists()) {
                if (error)
                    *error = QStringLiteral(
                                 "The database %1 cannot be opened: the folder %2 does not exist.")
                                 .arg(file.absoluteFilePath(), file.absolutePath());
                return Database();
            }
            const Status made = createWhole(where, kind, prepare);
            if (!made) {
                if (error)
                    *error = made.message;
                return Database();
            }
        } else if (file.isFile() && file.size() == 0) {
            if (error)
                *error = QStringLiteral("The database %1 cannot be used: the file is empty, it is "
                                        "not %2. Remove it "
                                        "to start with a new database.")
                             .arg(file.absoluteFilePath(), kind.whose);
            return Database();
        }
    }
    Database db = Database::open(where, error);
    if (!db.isOpen())
        return db;
    const Status prepared = prepareInOneGo(db, kind, prepare);
    if (!prepared) {
        const bool busy = prepared.message.contains(QLatin1String("locked"));
        if (error)
            *error =
                QStringLiteral("The database %1 cannot be used: %2%3")
                    .arg(db.describe(), prepared.message,
                         busy ? QStringLiteral(
                                    " (another program or PC is writing to it: start again when it "
                                    "has finished)")
                              : QString());
        db.close();
        return Database();
    }
    if (sqlite && db.journalMode() != QLatin1String("wal"))
        db.useSharedLog(); // an older file: switched now that it is known to be ours
    return db;
}

QStringList SharedLicences(Database& db)
{
    QStringList shared;
    QSqlQuery q;
    if (db.select(
            q, QStringLiteral(
                   "SELECT licence FROM fanciers WHERE licence IS NOT NULL AND trim(licence) <> '' "
                   "GROUP BY licence HAVING count(*) > 1 ORDER BY licence"))) {
        while (q.next())
            shared << q.value(0).toString();
    }
    return shared;
}

Status EnsureChipIndex(Database& db, const QString& table, const QString& field,
                       const QString& owner)
{
    // Chips are looked up in capitals on every save: without the index that is a read of
    // every pigeon of the club. With the owner in it, a fancier's own chips are passed over
    // in the index itself.
    return db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_chip ON %1 (upper(trim(%2)), %3)")
                       .arg(table, field, owner));
}

Status EnsureLicenceIndex(Database& db)
{
    if (!SharedLicences(db).isEmpty())
        return Status::success(); // the windows keep licences apart until the club has mended them
    return db.exec(
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS fanciers_licence ON fanciers (licence) "
                       "WHERE licence IS NOT NULL AND trim(licence) <> ''"));
}

Status EnsureUniqueIds(Database& db, const QString& table)
{
    const QVariant shared = db.scalar(
        QStringLiteral(
            "SELECT count(*) FROM (SELECT id FROM %1 GROUP BY id HAVING count(*) > 1) AS d")
            .arg(table));
    if (!shared.isValid())
        return Status::failure(db.lastError());
    if (shared.toInt() > 0)
        return Status::success(); // an older database: left as it is
    return db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_id ON %1 (id)").arg(table));
}

DatabaseKind ClubDatabase()
{
    // 'PLOM' in the file's header; before it, every club database had these tables.
    return {QStringLiteral("a club database"),
            0x504C4F4D,
            {QStringLiteral("fanciers"), QStringLiteral("pigeons"), QStringLiteral("backup"),
             QStringLiteral("settings"), QStringLiteral("language"), QStringLiteral("pclanguage")},
            {{QStringLiteral("fanciers"),
              {QStringLiteral("id"), QStringLiteral("licence"), QStringLiteral("name")}},
             {QStringLiteral("pigeons"),
              {QStringLiteral("fancier"), QStringLiteral("band"), QStringLiteral("elcode")}}}};
}

Database OpenClubDatabase(const DatabaseLocation& where, QString* error)
{
    return OpenOwnDatabase(
        where, ClubDatabase(),
        [](Database& db) {
            const std::function<Status()> steps[] = {
                [&] { return CreateMissingTables(db); },
                [&] {
                    return EnsureField(db, QStringLiteral("Settings"), QStringLiteral("Converter"),
                                       DaoBoolean, 1, true);
                },
                [&] { return CreateCombineAndBadges(db); },
                [&] { return TopUpBadges(db); },
                [&] { return EnsureLicenceIndex(db); },
                [&] {
                    return EnsureChipIndex(db, QStringLiteral("pigeons"), QStringLiteral("elcode"),
                                           QStringLiteral("fancier"));
                },
                [&] { return EnsureUniqueIds(db, QStringLiteral("combine")); },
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
