/*
 * Checks the club database schema code against SQLite files: a new database from the test helper,
 * an older file that OpenClubDatabase must upgrade in place, files it must refuse without changing
 * them, and the prompt and effects of deleting a fancier. Each test builds its own database, in a
 * TestDatabase or a QTemporaryDir, so tests share no tables. Before each slot, init resets the
 * MessageBoxes record. The helpers read lowered field names, hash a file's bytes and read one
 * number through Database::scalar, so the checks don't depend on how a column name was cased.
 */
#include "TestDatabase.h"
#include "platform/MessageBox.h"
#include "shell/ClubSchema.h"
#include "shell/DefaultTexts.h"
#include "shell/FancierDeletion.h"
#include "shell/Translate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Returns the table's field names in the order fieldNames gives them, lowered so that a table
// created as Settings still equals the expected lists, which are all lower case.
QStringList lowerFields(Database& db, const QString& table)
{
    QStringList names = db.fieldNames(table);
    for (QString& n : names)
        n = n.toLower();
    return names;
}

// Hashes the whole file with SHA-256; the refusal test compares the hash taken before and after
// the open to show the file's bytes did not change.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Converts the query's scalar to int, so a NULL result, such as max(id) over no rows, reads as 0.
int count(Database& db, const QString& sql, const QVariantList& values = {})
{
    return db.scalar(sql, values).toInt();
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Resets MessageBoxes before every slot, so deleteFancier's constLast reads the prompt its own
    // call showed.
    void init() { MessageBoxes::reset(); }
    void newDatabaseHasEveryTableAndText();
    void oldDatabaseGainsFieldTablesAndBadges();
    void lowerCaseConverterCountsAsPresent();
    void fiveOrMoreBadgesUntouched();
    void refusesWhatIsNotADatabase_data();
    void refusesWhatIsNotADatabase();
    void markedSharedLogAndTextsFilledIn();
    void deleteFancier_data();
    void deleteFancier();
};

void TestSchema::newDatabaseHasEveryTableAndText()
{
    TestDatabase t;
    Database& db = t.db();
    // Fields per table in creation order; comparing whole lists means that an extra, missing or
    // reordered field all fail the test.
    const QMap<QString, QStringList> expected = {
        {"fanciers",
         {"id", "licence", "name", "sort", "adress", "zip", "city", "district", "telephone", "fax",
          "email", "actief", "kxx", "kyy"}},
        {"pigeons",
         {"fancier", "country", "year", "band", "sex", "color", "elcode", "delete", "volring",
          "security"}},
        {"backup",
         {"fancier", "country", "year", "band", "sex", "color", "elcode", "delete", "volring",
          "security"}},
        {"settings", {"com", "protocol", "clubid", "club", "converter"}},
        {"badges", {"id", "badge"}},
        {"combine", {"id", "naam", "l1", "l2", "l3"}},
        {"language", {"id", "default", "other", "spaans"}},
        {"pclanguage", {"id", "default", "other"}},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(lowerFields(db, it.key()), it.value());

    // A new database holds exactly five badge rows; the next count rules out five rows with ids
    // other than 1 to 5.
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    QCOMPARE(count(db, "SELECT count(*) FROM badges WHERE id BETWEEN 1 AND 5"), 5);
    // Each default screen text is seeded as one pclanguage row, with the other-language column
    // left NULL or empty.
    QCOMPARE(count(db, "SELECT count(*) FROM pclanguage"), DefaultScreenTexts().size());
    QCOMPARE(count(db, "SELECT count(*) FROM pclanguage WHERE other IS NOT NULL AND other <> ''"),
             0);
    // Translate must find a non-empty text for each of these ids once the texts are seeded; a
    // failure prints the id.
    for (const int id : {1, 6, 42, 69, 85})
        QVERIFY2(Translate(id).trimmed().size() > 0, qPrintable(QString::number(id)));

    // A pigeon row takes "delete" = false by default, and "backup" takes pigeons as they are.
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, band) VALUES (?, ?)", {1, "1234567"}));
    // delete is quoted because it is an SQL keyword; the bound false must match the default the
    // row got when the insert left it out.
    QCOMPARE(count(db, "SELECT count(*) FROM pigeons WHERE \"delete\" = ?", {false}), 1);
    // INSERT ... SELECT * works only if backup has the same columns in the same order as pigeons,
    // which the expected lists above require.
    QVERIFY(db.exec("INSERT INTO backup SELECT * FROM pigeons WHERE fancier = ?", {1}));
    QCOMPARE(count(db, "SELECT count(*) FROM backup"), 1);
}

void TestSchema::oldDatabaseGainsFieldTablesAndBadges()
{
    // The older file is built by hand in a temporary directory through plain Database::open, then
    // closed before OpenClubDatabase upgrades it.
    QTemporaryDir dir;
    const QString path = dir.filePath("old.db");
    {
        QString error;
        Database old = Database::open(DatabaseLocation::parse(path), &error);
        QVERIFY2(old.isOpen(), qPrintable(error));
        // An older club database: no converter, no Combine, badges with two rows, no list
        // history, no mark in the file's header.
        QVERIFY(
            old.exec("CREATE TABLE fanciers (id INTEGER PRIMARY KEY, licence TEXT, name TEXT)"));
        QVERIFY(old.exec("CREATE TABLE pigeons (fancier INTEGER, band TEXT, elcode TEXT)"));
        QVERIFY(old.exec("CREATE TABLE backup (fancier INTEGER, band TEXT, elcode TEXT)"));
        QVERIFY(old.exec(
            "CREATE TABLE language (id INTEGER, \"default\" TEXT, other TEXT, spaans TEXT)"));
        QVERIFY(old.exec("INSERT INTO fanciers (id, licence, name) VALUES (7, '12345678', 'Old')"));
        // Settings is created with a capital S, while the checks below name it settings, so the
        // upgrade must not depend on the case of table names.
        QVERIFY(old.exec(
            "CREATE TABLE Settings (com INTEGER, protocol INTEGER, clubid TEXT, club TEXT)"));
        QVERIFY(old.exec("INSERT INTO Settings VALUES (2, 1, 'C1', 'Club')"));
        QVERIFY(old.exec("CREATE TABLE pclanguage (id INTEGER, \"default\" TEXT, other TEXT)"));
        QVERIFY(old.exec("INSERT INTO pclanguage VALUES (1, 'Liefhebber', NULL)"));
        QVERIFY(old.exec("CREATE TABLE badges (id INTEGER, badge TEXT)"));
        // Two badge rows; the upgrade must top these up to five and leave ids 1 and 2 as they
        // were.
        QVERIFY(old.exec("INSERT INTO badges VALUES (1, '0000000001'), (2, '0000000002')"));
        old.close();
    }
    QString error;
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));

    QVERIFY(lowerFields(db, "settings").contains("converter"));
    QCOMPARE(lowerFields(db, "combine"), QStringList({"id", "naam", "l1", "l2", "l3"}));
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    // Topping up from 2 rows adds 5 - 2 = 3 rows, ids 3, 4 and 5, each with a NULL badge.
    QCOMPARE(count(db, "SELECT count(*) FROM badges WHERE id IN (3, 4, 5) AND badge IS NULL"), 3);
    QCOMPARE(db.scalar("SELECT badge FROM badges WHERE id = 2").toString(), QString("0000000002"));
    // Existing data stays; an existing text table is not seeded again.
    QCOMPARE(db.scalar("SELECT name FROM fanciers WHERE id = 7").toString(), QString("Old"));
    QCOMPARE(db.scalar("SELECT \"default\" FROM pclanguage WHERE id = 1").toString(),
             QString("Liefhebber"));
    QCOMPARE(db.scalar("SELECT clubid FROM settings").toString(), QString("C1"));
    // The texts it lacked are filled in; the tables it lacked are made.
    QCOMPARE(count(db, "SELECT count(*) FROM pclanguage"), DefaultScreenTexts().size());
    QVERIFY(db.hasTable("listhistory"));

    // Known by its tables, it is marked as a club database from now on.
    QCOMPARE(db.scalar("PRAGMA application_id").toLongLong(),
             qint64(ClubSchema::ClubDatabase().applicationId));
    db.close();

    // A second start changes nothing more.
    db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    // Opening the upgraded file again must not add converter a second time; counting it in the
    // field list catches a duplicate column.
    QCOMPARE(lowerFields(db, "settings").count("converter"), 1);
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    db.close();
}

void TestSchema::lowerCaseConverterCountsAsPresent()
{
    TestDatabase t;
    Database& db = t.db();
    QVERIFY(db.exec("DROP TABLE settings"));
    // The column is named with spaces around converter, and EnsureField must accept it as the
    // existing Converter field: it returns true and the table still has 2 fields.
    QVERIFY(db.exec("CREATE TABLE settings (com INTEGER, \" converter \" BOOLEAN)"));
    QVERIFY(ClubSchema::EnsureField(db, "Settings", "Converter", ClubSchema::DaoBoolean, 1, true));
    QCOMPARE(db.fieldNames("settings").size(), 2);

    // A field that is really missing is added, even with the table named in upper case, so the
    // count goes from 2 to 3.
    QVERIFY(ClubSchema::EnsureField(db, "SETTINGS", "club", ClubSchema::DaoText, 50, true));
    QCOMPARE(db.fieldNames("settings").size(), 3);
    // On a table that does not exist, EnsureField returns false.
    QVERIFY(!ClubSchema::EnsureField(db, "nothere", "x", ClubSchema::DaoLong, 4, false));
}

void TestSchema::fiveOrMoreBadgesUntouched()
{
    TestDatabase t;
    Database& db = t.db();
    // With a sixth row the table has 6 rows, and TopUpBadges leaves a table with five or more rows
    // as it is.
    QVERIFY(db.exec("INSERT INTO badges (id, badge) VALUES (6, 'X')"));
    QVERIFY(ClubSchema::TopUpBadges(db));
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 6);
    // Only id 1 is left, so the top-up must add ids 2 to 5, giving 5 rows whose largest id is 5.
    QVERIFY(db.exec("DELETE FROM badges WHERE id > 1"));
    QVERIFY(ClubSchema::TopUpBadges(db));
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    QCOMPARE(count(db, "SELECT max(id) FROM badges"), 5);
}

void TestSchema::refusesWhatIsNotADatabase_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("statements"); // or an SQLite file made with these
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << QByteArray("licence;name\n12345678;Jan\n") << QStringList()
                               << "not a database";
    // The 16-byte header that SQLite files start with, then 4000 bytes of 0xff, so the file looks
    // like SQLite but cannot be read.
    QTest::newRow("damaged database")
        << QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\xff') << QStringList()
        << "cannot be opened";
    // An empty file is refused with its own reason rather than treated as a new database, unlike a
    // path with no file at all.
    QTest::newRow("empty file") << QByteArray() << QStringList() << "the file is empty";
    // Only fanciers exists, so the reason names the five other required tables in this order.
    QTest::newRow("another program's database with a table fanciers")
        << QByteArray()
        << QStringList{"CREATE TABLE fanciers (x)", "INSERT INTO fanciers VALUES (1)"}
        << "it has no table pigeons, backup, settings, language, pclanguage";
    // All six tables exist by name, but pigeons lacks the field fancier, so the check must go on
    // to the fields.
    QTest::newRow("another program's tables of the same names")
        << QByteArray()
        << QStringList{"CREATE TABLE fanciers (id, licence, name)",
                       "CREATE TABLE pigeons (a)",
                       "CREATE TABLE backup (a)",
                       "CREATE TABLE settings (a)",
                       "CREATE TABLE language (a)",
                       "CREATE TABLE pclanguage (a)"}
        << "its table pigeons has no field fancier";
    QTest::newRow("a database without tables")
        << QByteArray() << QStringList{"PRAGMA user_version = 1"} << "it holds no tables";
    // The required tables are present, but the header's application id differs from the club mark,
    // and that alone must get the file refused.
    QTest::newRow("another program's mark")
        << QByteArray()
        << QStringList{"PRAGMA application_id = 1263489622", "CREATE TABLE fanciers (x)",
                       "CREATE TABLE pigeons (x)",           "CREATE TABLE backup (x)",
                       "CREATE TABLE settings (x)",          "CREATE TABLE language (x)",
                       "CREATE TABLE pclanguage (x)"}
        << "another program made it";
}

void TestSchema::refusesWhatIsNotADatabase()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, statements);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("PLOMAR.db");
    // With no statements, the content bytes are written as they are; otherwise an SQLite file is
    // created by running the statements.
    if (statements.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
    } else {
        QString error;
        Database other = Database::open(DatabaseLocation::parse(path), &error);
        for (const QString& sql : statements)
            QVERIFY(other.exec(sql));
        other.close();
    }
    // Hashing before the open lets the test prove that the refusal wrote nothing to the file.
    const QByteArray before = fileHash(path);

    QString error;
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QVERIFY(!db.isOpen());
    // The error must name both the file's path and the data row's reason.
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(fileHash(path), before);
    // Only the database file may remain; QDir::Hidden makes hidden files count too, so no journal
    // or other side file an open could create may be left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"PLOMAR.db"});
}

void TestSchema::markedSharedLogAndTextsFilledIn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("PLOMAR.db");
    QString error;
    // The path has no file yet, so OpenClubDatabase creates a new club database there.
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    // Marked as a club database, with the shared log on (a second connection sees it too).
    QCOMPARE(db.scalar("PRAGMA application_id").toLongLong(),
             qint64(ClubSchema::ClubDatabase().applicationId));
    // The journal mode wal is kept in the file, so the second, plain connection below reads the
    // same mode.
    QCOMPARE(db.journalMode(), QString("wal"));
    {
        Database other = Database::open(DatabaseLocation::parse(path), &error);
        QCOMPARE(other.scalar("PRAGMA journal_mode").toString(), QString("wal"));
    }
    // A start that once stopped after making the text table: the next start fills it, and
    // keeps what the club wrote.
    QVERIFY(db.exec("DELETE FROM pclanguage WHERE id <> 1"));
    QVERIFY(db.exec("UPDATE pclanguage SET \"default\" = 'Liefhebber' WHERE id = 1"));
    db.close();
    db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    // The next open adds every missing text, so the count is back to DefaultScreenTexts().size().
    QCOMPARE(count(db, "SELECT count(*) FROM pclanguage"), DefaultScreenTexts().size());
    QCOMPARE(db.scalar("SELECT \"default\" FROM pclanguage WHERE id = 1").toString(),
             QString("Liefhebber"));
    db.close();
}

void TestSchema::deleteFancier_data()
{
    // Each row sets the answer that the next message box returns, so both branches of
    // DeleteFancier run.
    QTest::addColumn<MsgAnswer>("answer");
    QTest::newRow("No keeps everything") << MsgAnswer::No;
    QTest::newRow("Yes deletes fancier and pigeons") << MsgAnswer::Yes;
}

void TestSchema::deleteFancier()
{
    QFETCH(MsgAnswer, answer);
    TestDatabase t;
    Database& db = t.db();
    QVERIFY(db.exec("INSERT INTO fanciers (id, name) VALUES (1, 'A'), (2, 'B')"));
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, band) VALUES (1, 'x'), (1, 'y'), (2, 'z')"));
    // Fancier 1 has two pigeons and is l1 of combine C, with fancier 2 as l2 and 0 in l3.
    QVERIFY(db.exec("INSERT INTO combine (id, naam, l1, l2, l3) VALUES (1, 'C', 1, 2, 0)"));

    MessageBoxes::setNextAnswer(answer);
    const bool deleted = DeleteFancier(db, 1);
    QCOMPARE(deleted, answer == MsgAnswer::Yes);

    // The prompt is checked in both rows, since it is shown before the answer decides anything.
    const MsgRequest& asked = MessageBoxes::shown().constLast();
    // Text 69 is followed by a line naming combine C, because fancier 1 is one of its members.
    QCOMPARE(asked.prompt, Translate(69) + " ?\n\nHe leaves the combine C.");
    QCOMPARE(asked.title, Translate(1));
    QCOMPARE(asked.icon, MsgIcon::Question);
    QCOMPARE(asked.defaultAnswer, MsgAnswer::No);

    // left is 1 if the fancier was kept and 0 if deleted; his pigeons go from 2 to 2 * left, and
    // fancier 2's single pigeon stays either way.
    const int left = deleted ? 0 : 1;
    QCOMPARE(count(db, "SELECT count(*) FROM fanciers WHERE id = 1"), left);
    QCOMPARE(count(db, "SELECT count(*) FROM pigeons WHERE fancier = 1"), 2 * left);
    QCOMPARE(count(db, "SELECT count(*) FROM pigeons WHERE fancier = 2"), 1);
    // He leaves the combine; the member after him moves up.
    QCOMPARE(count(db, "SELECT l1 FROM combine WHERE id = 1"), deleted ? 2 : 1);
    QCOMPARE(count(db, "SELECT l2 FROM combine WHERE id = 1"), deleted ? 0 : 2);
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
