// Korvane's start-up on its own database: the tables it makes and keeps, its texts, and
// what the pigeon grid starts from.
#include "KorvaneDatabase.h"
#include "TestDatabase.h"
#include "korvane/KorvaneSchema.h"
#include "korvane/KorvaneTexts.h"
#include "transfer/TransferNames.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// A SHA-256 of the file's bytes; comparing hashes before and after a refused start shows the file
// was not touched.
QByteArray hashOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Every text number the Korvane window and its messages show.
QList<int> shownNumbers()
{
    // Besides the fixed numbers, every number comes from the Korvane transfer names, so a text the
    // window uses cannot be missed.
    const TransferNames& n = TransferNames::Korvane();
    QList<int> all = {5,
                      24,
                      10,
                      2,
                      12,
                      38,
                      39,
                      40,
                      41,
                      32,
                      34,
                      35,
                      30,
                      31,
                      n.textLinked,
                      n.textNameNeeded,
                      n.textNotFound[0],
                      n.textNotFound[1],
                      n.textDeleteQuestion,
                      n.textFourthMember,
                      n.check,
                      n.antennaLabel,
                      n.badgeColumn,
                      n.combineColumn};
    for (int t : n.frames)
        all << t;
    for (int t : n.fancierButtons)
        all << t;
    // Only positive transfer-button numbers are added; the others are skipped.
    for (int t : n.transferButtons)
        if (t > 0)
            all << t;
    for (int t : n.combineButtons)
        all << t;
    for (int t : n.fieldLabels)
        all << t;
    for (int t : n.pigeonColumns)
        all << t;
    return all;
}
} // namespace

class TestKorvane : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // m_korvane is shared by all test functions; closing its connection before and after each test
    // keeps one test's database from staying open into the next.
    void init() { m_korvane.Db.close(); }
    void cleanup() { m_korvane.Db.close(); }
    void freshDatabaseHasEverythingItShows_data();
    void freshDatabaseHasEverythingItShows();
    void existingTablesAreKept();
    void missingTablesOfAnOlderDatabaseAreMade();
    void textNumberTheTableLacks();
    void entryStartsFromTextAndYear_data();
    void entryStartsFromTextAndYear();
    void refusesWhatIsNotItsDatabase_data();
    void refusesWhatIsNotItsDatabase();

private:
    // One KorvaneDatabase for every test; each test calls Start on its own location.
    KorvaneDatabase m_korvane;
};

void TestKorvane::freshDatabaseHasEverythingItShows_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("SQLite") << QString();
    if (!qEnvironmentVariableIsEmpty("PLOMAR_TEST_POSTGRES")) {
        // A database of its own on the test server, emptied first.
        EmptyPostgresDatabase(QStringLiteral("korvane"));
        QTest::newRow("PostgreSQL")
            << QStringLiteral("%1_korvane").arg(qEnvironmentVariable("PLOMAR_TEST_POSTGRES"));
    }
}

void TestKorvane::freshDatabaseHasEverythingItShows()
{
    QFETCH(QString, location);
    QTemporaryDir dir;
    // An empty location stands for the SQLite row, which uses a file in this test's temporary
    // directory.
    if (location.isEmpty())
        location = dir.filePath("dvb.db");
    const Status started = m_korvane.Start(location);
    QVERIFY2(started, qPrintable(started.message));
    for (const char* table : {"liefhebber", "ringen", "badges", "combine", "taal"})
        QVERIFY2(m_korvane.Db.hasTable(table), table);
    QCOMPARE(m_korvane.Db.scalar("SELECT count(*) FROM badges").toInt(), 5);
    QStringList missing;
    for (int n : shownNumbers()) {
        // Translate gives "....." for a number with no text, so each such number is collected and
        // all of them are reported at once.
        if (m_korvane.Translate(n) == QLatin1String("....."))
            missing << QString::number(n);
    }
    QVERIFY2(missing.isEmpty(), qPrintable("no text for " + missing.join(", ")));
    for (const auto& [number, text] : KorvaneScreenTexts())
        QVERIFY2(text.size() <= 50, qPrintable(QString::number(number))); // the field's width
    // The first pigeon's country: two letters.
    QVERIFY(QRegularExpression("^[A-Z]{2}$").match(m_korvane.Translate(31).left(2)).hasMatch());
}

void TestKorvane::existingTablesAreKept()
{
    // A second start changes neither the club's texts nor its combines; a text the table
    // lacks is filled in.
    QTemporaryDir dir;
    const QString path = dir.filePath("dvb.db");
    QVERIFY(m_korvane.Start(path));
    // These three changes must survive a second start: an edited text, a removed text and a club
    // combine.
    QVERIFY(m_korvane.Db.exec("UPDATE taal SET taal = 'NL nieuwe duif' WHERE id = 31"));
    QVERIFY(m_korvane.Db.exec("DELETE FROM taal WHERE id = 24"));
    QVERIFY(m_korvane.Db.exec(
        "INSERT INTO combine (id, naam, l1, l2, l3) VALUES (1, 'Team', 3, 0, 0)"));
    const int texts = m_korvane.Db.scalar("SELECT count(*) FROM taal").toInt();
    m_korvane.Db.close();

    QVERIFY(m_korvane.Start(path));
    QCOMPARE(m_korvane.Translate(31), QString("NL nieuwe duif"));
    QCOMPARE(m_korvane.Translate(24), QString("One"));
    // Exactly one row is added, the missing text 24; no existing text is overwritten or inserted
    // again.
    QCOMPARE(m_korvane.Db.scalar("SELECT count(*) FROM taal").toInt(), texts + 1);
    QCOMPARE(m_korvane.Db.scalar("SELECT naam FROM combine WHERE id = 1").toString(),
             QString("Team"));
    // The country comes from the first two letters of the edited text 31, "NL nieuwe duif", which
    // gives "NL".
    QCOMPARE(m_korvane.EntryDefaults().country, QString("NL"));
}

void TestKorvane::missingTablesOfAnOlderDatabaseAreMade()
{
    // A database with its fanciers and pigeons but without Combine and Taal gains both; the
    // fanciers stay.
    QTemporaryDir dir;
    const QString path = dir.filePath("dvb.db");
    {
        QString error;
        Database old = Database::open(DatabaseLocation::parse(path), &error);
        // Only the base tables are created, without combine and taal, as in an older database.
        QVERIFY(KorvaneSchema::CreateBaseTables(old));
        QVERIFY(old.exec("INSERT INTO liefhebber (naam) VALUES ('Oud')"));
        old.close();
    }
    QVERIFY(m_korvane.Start(path));
    QVERIFY(m_korvane.Db.hasTable("combine"));
    QVERIFY(m_korvane.Db.hasTable("taal"));
    QCOMPARE(m_korvane.Db.scalar("SELECT naam FROM liefhebber").toString(), QString("Oud"));
    QCOMPARE(m_korvane.Translate(24), QString("One"));
}

void TestKorvane::textNumberTheTableLacks()
{
    // No text 31: the first entry's country is two dots; the first row of a number counts.
    QTemporaryDir dir;
    QVERIFY(m_korvane.Start(dir.filePath("dvb.db")));
    QVERIFY(m_korvane.Db.exec("DELETE FROM taal WHERE id = 31"));
    QVERIFY(m_korvane.Db.exec("INSERT INTO taal (id, taal, eng) VALUES (24, 'Een', 'One')"));
    // Called after the table has been changed, before Translate is asked again.
    m_korvane.ForgetTexts();
    QCOMPARE(m_korvane.Translate(31), QString("....."));
    // With text 31 missing, the country is the first two characters of ".....", which gives "..".
    QCOMPARE(m_korvane.EntryDefaults().country, QString(".."));
    // A second row for 24 has been added; the result must stay "One".
    QCOMPARE(m_korvane.Translate(24), QString("One"));
    QCOMPARE(m_korvane.Translate(9999), QString("....."));
}

void TestKorvane::entryStartsFromTextAndYear_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("year");
    QTest::newRow("2026") << QDate(2026, 12, 12) << "26";
    // The year is the last two digits of today's year: 2100 gives "00" and 2009 gives "09", with
    // the leading zero kept.
    QTest::newRow("2100") << QDate(2100, 1, 1) << "00";
    QTest::newRow("2009") << QDate(2009, 6, 30) << "09";
}

void TestKorvane::entryStartsFromTextAndYear()
{
    QFETCH(QDate, today);
    QFETCH(QString, year);
    QTemporaryDir dir;
    QVERIFY(m_korvane.Start(dir.filePath("dvb.db")));
    const KorvaneStart::EntryStart entry = m_korvane.EntryDefaults(today);
    QCOMPARE(entry.country, m_korvane.Translate(31).left(2));
    QCOMPARE(entry.year, year);
    // The band starts as twenty zeros.
    QCOMPARE(entry.band, QString(20, '0'));
}

void TestKorvane::refusesWhatIsNotItsDatabase_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    QTest::newRow("a text file") << QByteArray("fanciers and their pigeons\n") << "not a database";
    // Empty content is a sign to build a real SQLite database whose only table is fanciers, with
    // no liefhebber.
    QTest::newRow("another program's database") << QByteArray() << "no table liefhebber";
}

void TestKorvane::refusesWhatIsNotItsDatabase()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath("dvb.db");
    if (content.isEmpty()) {
        QString error;
        Database other = Database::open(DatabaseLocation::parse(path), &error);
        QVERIFY(other.exec("CREATE TABLE fanciers (id integer)"));
        other.close();
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Hashed before the start, so the check after it proves that a refused start writes nothing to
    // the file.
    const QByteArray before = hashOf(path);
    const Status started = m_korvane.Start(path);
    QVERIFY(!started);
    // The message must give both the reason and the path of the refused file.
    QVERIFY2(started.message.contains(why) && started.message.contains(path),
             qPrintable(started.message));
    QVERIFY(!m_korvane.Db.isOpen());
    QCOMPARE(hashOf(path), before);
}

// Creates the application object that QtTest chooses for the Qt modules being linked.
QTEST_MAIN(TestKorvane)
#include "tst_korvane.moc"
