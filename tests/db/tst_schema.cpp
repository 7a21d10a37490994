#include "ClubSchema.h"
#include "DefaultTexts.h"
#include "FancierDeletion.h"
#include "MessageBox.h"
#include "ModPLOMAR.h"
#include "TestDatabase.h"
#include "Translate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList lowerFields(Database& db, const QString& table)
{
    QStringList names = db.fieldNames(table);
    for (QString& n : names)
        n = n.toLower();
    return names;
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

int count(Database& db, const QString& sql, const QVariantList& values = {})
{
    return db.scalar(sql, values).toInt();
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageBoxes::reset(); }
    void newDatabaseHasEveryTableAndText();
    void oldDatabaseGainsFieldTablesAndBadges();
    void lowerCaseConverterCountsAsPresent();
    void fiveOrMoreBadgesUntouched();
    void refusesWhatIsNotADatabase_data();
    void refusesWhatIsNotADatabase();
    void deleteFancier_data();
    void deleteFancier();
};

void TestSchema::newDatabaseHasEveryTableAndText()
{
    TestDatabase t;
    Database& db = t.db();
    const QMap<QString, QStringList> expected = {
        {"fanciers", {"id", "licence", "name", "sort", "adress", "zip", "city", "district",
                      "telephone", "fax", "email", "actief", "kxx", "kyy"}},
        {"pigeons", {"fancier", "country", "year", "band", "sex", "color", "elcode", "delete",
                     "volring", "security"}},
        {"backup", {"fancier", "country", "year", "band", "sex", "color", "elcode", "delete",
                    "volring", "security"}},
        {"settings", {"com", "protocol", "clubid", "club", "converter"}},
        {"badges", {"id", "badge"}},
        {"combine", {"id", "naam", "l1", "l2", "l3"}},
        {"language", {"id", "default", "other", "spaans"}},
        {"pclanguage", {"id", "default", "other"}},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(lowerFields(db, it.key()), it.value());

    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    QCOMPARE(count(db, "SELECT count(*) FROM badges WHERE id BETWEEN 1 AND 5"), 5);
    QCOMPARE(count(db, "SELECT count(*) FROM pclanguage"), DefaultScreenTexts().size());
    QCOMPARE(count(db, "SELECT count(*) FROM pclanguage WHERE other IS NOT NULL AND other <> ''"), 0);
    for (const int id : {1, 6, 42, 69, 85})
        QVERIFY2(Translate(id).trimmed().size() > 0, qPrintable(QString::number(id)));

    // A pigeon row takes "delete" = false by default, and "backup" takes pigeons as they are.
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, band) VALUES (?, ?)", {1, "1234567"}));
    QCOMPARE(count(db, "SELECT count(*) FROM pigeons WHERE \"delete\" = ?", {false}), 1);
    QVERIFY(db.exec("INSERT INTO backup SELECT * FROM pigeons WHERE fancier = ?", {1}));
    QCOMPARE(count(db, "SELECT count(*) FROM backup"), 1);
}

void TestSchema::oldDatabaseGainsFieldTablesAndBadges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.db");
    {
        QString error;
        Database old = Database::open(DatabaseLocation::parse(path), &error);
        QVERIFY2(old.isOpen(), qPrintable(error));
        // An older club database: no converter, no Combine, badges with two rows.
        QVERIFY(old.exec("CREATE TABLE fanciers (id INTEGER PRIMARY KEY, licence TEXT, name TEXT)"));
        QVERIFY(old.exec("INSERT INTO fanciers (id, licence, name) VALUES (7, '12345678', 'Old')"));
        QVERIFY(old.exec("CREATE TABLE Settings (com INTEGER, protocol INTEGER, clubid TEXT, club TEXT)"));
        QVERIFY(old.exec("INSERT INTO Settings VALUES (2, 1, 'C1', 'Club')"));
        QVERIFY(old.exec("CREATE TABLE pclanguage (id INTEGER, \"default\" TEXT, other TEXT)"));
        QVERIFY(old.exec("INSERT INTO pclanguage VALUES (1, 'Liefhebber', NULL)"));
        QVERIFY(old.exec("CREATE TABLE badges (id INTEGER, badge TEXT)"));
        QVERIFY(old.exec("INSERT INTO badges VALUES (1, '0000000001'), (2, '0000000002')"));
        old.close();
    }
    QString error;
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));

    QVERIFY(lowerFields(db, "settings").contains("converter"));
    QCOMPARE(lowerFields(db, "combine"), QStringList({"id", "naam", "l1", "l2", "l3"}));
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    QCOMPARE(count(db, "SELECT count(*) FROM badges WHERE id IN (3, 4, 5) AND badge IS NULL"), 3);
    QCOMPARE(db.scalar("SELECT badge FROM badges WHERE id = 2").toString(), QString("0000000002"));
    // Existing data stays; an existing text table is not seeded again.
    QCOMPARE(db.scalar("SELECT name FROM fanciers WHERE id = 7").toString(), QString("Old"));
    QCOMPARE(count(db, "SELECT count(*) FROM pclanguage"), 1);
    QCOMPARE(db.scalar("SELECT clubid FROM settings").toString(), QString("C1"));
    // Missing base tables are added so that later windows find them.
    QVERIFY(db.hasTable("pigeons"));
    QVERIFY(db.hasTable("backup"));
    db.close();

    // A second start changes nothing more.
    db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QCOMPARE(lowerFields(db, "settings").count("converter"), 1);
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    db.close();
}

void TestSchema::lowerCaseConverterCountsAsPresent()
{
    TestDatabase t;
    Database& db = t.db();
    QVERIFY(db.exec("DROP TABLE settings"));
    QVERIFY(db.exec("CREATE TABLE settings (com INTEGER, \" converter \" BOOLEAN)"));
    QVERIFY(ClubSchema::EnsureField(db, "Settings", "Converter", ClubSchema::DaoBoolean, 1, true));
    QCOMPARE(db.fieldNames("settings").size(), 2);

    QVERIFY(ClubSchema::EnsureField(db, "SETTINGS", "club", ClubSchema::DaoText, 50, true));
    QCOMPARE(db.fieldNames("settings").size(), 3);
    QVERIFY(!ClubSchema::EnsureField(db, "nothere", "x", ClubSchema::DaoLong, 4, false));
}

void TestSchema::fiveOrMoreBadgesUntouched()
{
    TestDatabase t;
    Database& db = t.db();
    QVERIFY(db.exec("INSERT INTO badges (id, badge) VALUES (6, 'X')"));
    QVERIFY(ClubSchema::TopUpBadges(db));
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 6);
    QVERIFY(db.exec("DELETE FROM badges WHERE id > 1"));
    QVERIFY(ClubSchema::TopUpBadges(db));
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    QCOMPARE(count(db, "SELECT max(id) FROM badges"), 5);
}

void TestSchema::refusesWhatIsNotADatabase_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << QByteArray("licence;name\n12345678;Jan\n") << "not a database";
    QTest::newRow("damaged database")
        << QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\xff') << "cannot be opened";
}

void TestSchema::refusesWhatIsNotADatabase()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("PLOMAR.db");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const QByteArray before = fileHash(path);

    QString error;
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QVERIFY(!db.isOpen());
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(fileHash(path), before);
}

void TestSchema::deleteFancier_data()
{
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
    QVERIFY(db.exec("INSERT INTO combine (id, naam, l1, l2, l3) VALUES (1, 'C', 1, 2, 0)"));

    MessageBoxes::setNextAnswer(answer);
    const bool deleted = DeleteFancier(db, 1);
    QCOMPARE(deleted, answer == MsgAnswer::Yes);

    const MsgRequest& asked = MessageBoxes::shown().constLast();
    QCOMPARE(asked.prompt, Translate(69) + " ?\n\nHe leaves the combine C.");
    QCOMPARE(asked.title, Translate(1));
    QCOMPARE(asked.icon, MsgIcon::Question);
    QCOMPARE(asked.defaultAnswer, MsgAnswer::No);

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
