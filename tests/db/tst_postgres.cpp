// The club database on a PostgreSQL server: the same callers, the other dialect.
// scripts/with-postgres starts a server and sets PLOMAR_TEST_POSTGRES.
#include "OtherWriter.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "platform/MessageBox.h"
#include "records/Fanciers.h"
#include "shell/ClubSchema.h"
#include "shell/DefaultTexts.h"
#include "shell/FancierDeletion.h"
#include "shell/Settings.h"
#include "shell/Translate.h"

#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

// Runs the club database calls against a real PostgreSQL server. init gives each test an emptied
// public schema with freshly created club tables, and cleanup closes the connection.
class TestPostgres : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void schemaAndStartUpSteps();
    void settingsRoundTrip();
    void fanciersAndSearches();
    void pigeonListWithBackupAndRollback();
    void theUrlsParametersReachTheServer();
    void aListLoadsWholeWhileTheTextsAreRead_data();
    void aListLoadsWholeWhileTheTextsAreRead();
    void twoStartsAndTwoSavesAtOnce();

private:
    Database& db() { return m_club; }
    // The club connection opened by init and closed by cleanup. twoStartsAndTwoSavesAtOnce closes
    // it and reassigns it itself.
    Database m_club;
    // Owns the screen texts installed for Translate. Install only receives the raw pointer, so
    // cleanup uninstalls it before the next init replaces this object.
    std::unique_ptr<ScreenTexts> m_texts;
};

// Both skips leave the server untouched. The name check guards against dropping the schema of a
// database that is not meant for tests.
void TestPostgres::init()
{
    const QString location = qEnvironmentVariable("PLOMAR_TEST_POSTGRES");
    if (location.isEmpty())
        QSKIP("no PostgreSQL server for the tests (scripts/with-postgres starts one)");
    if (!DatabaseLocation::parse(location).name.contains("test"))
        QSKIP("the test database's name must contain \"test\": its tables are dropped");
    QString error;
    {
        // Opened in its own scope so the bare connection is closed before OpenClubDatabase creates
        // the tables in the empty schema.
        Database fresh = Database::open(DatabaseLocation::parse(location), &error);
        QVERIFY2(fresh.isOpen(), qPrintable(error));
        QVERIFY(fresh.exec("DROP SCHEMA public CASCADE"));
        QVERIFY(fresh.exec("CREATE SCHEMA public"));
        fresh.close();
    }
    m_club = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(location), &error);
    QVERIFY2(m_club.isOpen(), qPrintable(error));
    m_texts = std::make_unique<ScreenTexts>(m_club);
    ScreenTexts::Install(m_texts.get());
    MessageBoxes::reset();
}

void TestPostgres::cleanup()
{
    ScreenTexts::Install(nullptr);
    m_club.close();
}

// All eight tables exist, pclanguage holds every default text, and there are 5 badges.
// Translate(6) is read back from those defaults.
void TestPostgres::schemaAndStartUpSteps()
{
    for (const char* table : {"fanciers", "pigeons", "backup", "settings", "badges", "combine",
                              "language", "pclanguage"})
        QVERIFY2(db().hasTable(table), table);
    QCOMPARE(db().scalar("SELECT count(*) FROM pclanguage").toInt(), DefaultScreenTexts().size());
    QCOMPARE(db().scalar("SELECT count(*) FROM badges").toInt(), 5);
    QCOMPARE(Translate(6), QString("Exit"));
    QVERIFY(db().fieldNames("settings").contains("converter"));

    // A second start changes nothing; an older settings table gains its field.
    QVERIFY(db().exec("ALTER TABLE settings DROP COLUMN converter"));
    QString error;
    // The second open restores the dropped converter field. The badge count stays 5, so the
    // defaults are not inserted twice.
    Database again = ClubSchema::OpenClubDatabase(
        DatabaseLocation::parse(qEnvironmentVariable("PLOMAR_TEST_POSTGRES")), &error);
    QVERIFY2(again.isOpen(), qPrintable(error));
    QVERIFY(again.fieldNames("settings").contains("converter"));
    QCOMPARE(again.scalar("SELECT count(*) FROM badges").toInt(), 5);
    again.close();
}

void TestPostgres::settingsRoundTrip()
{
    SettingsRow row;
    row.com = 3;
    row.protocol = 1;
    row.club = "De Duif";
    row.clubAntenna = true;
    QVERIFY(SaveSettings(db(), row));
    const SettingsRow back = ReadSettings(db());
    QCOMPARE(back.com, 3);
    QCOMPARE(back.protocol, 1);
    QVERIFY(back.clubAntenna);
    QCOMPARE(back.club, QString("De Duif"));
}

// SaveFancier returns the new id, ids grow with each save, and a taken licence gives 0.
void TestPostgres::fanciersAndSearches()
{
    FancierRecord r;
    r.licence = "12345678";
    r.name = "Müller";
    const int first = SaveFancier(db(), r);
    QVERIFY(first > 0);
    r.licence = "12999999";
    r.name = "O'Brien %";
    const int second = SaveFancier(db(), r);
    QVERIFY(second > first);
    // With id reset, the third save is a new fancier whose licence is already taken.
    r.id = 0;
    r.licence = "12345678";
    QCOMPARE(SaveFancier(db(), r), 0); // the licence is taken

    // Name keys match on prefix without case. "o'brien%" matches the literal % in the name, while
    // "o_b" finds nothing, so '_' is not a wildcard.
    QCOMPARE(SearchByNameKey(db(), "müll"), first);
    QCOMPARE(SearchByNameKey(db(), "o'brien%"), second);
    QCOMPARE(SearchByNameKey(db(), "o_b"), 0);
    QSqlQuery q = SearchFanciers(db(), 1, "o'b"); // by name, whatever the case
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), second);
    q = SearchFanciers(db(), 1, "MÜL"); // every letter, as on SQLite
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), first);
    // Mode 0 with "12" finds both fanciers, whose licences both begin with 12.
    q = SearchFanciers(db(), 0, "12");
    int found = 0;
    while (q.next())
        ++found;
    QCOMPARE(found, 2);

    FancierList list(db());
    list.Open(second);
    QCOMPARE(list.current()->name, QString("O'Brien %"));

    QVERIFY(db().exec("INSERT INTO pigeons (fancier, band) VALUES (?, ?)", {first, "x"}));
    // DeleteFancier asks first. The prepared Yes lets it go on, and the fancier's pigeon is
    // deleted with him.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QVERIFY(DeleteFancier(db(), first));
    QCOMPARE(db().scalar("SELECT count(*) FROM pigeons").toInt(), 0);
}

// Fancier 1's one pigeon loads into 3 rows (heading, pigeon, empty). Row 2 is then filled as a
// second pigeon, whose volring becomes country + year + band.
void TestPostgres::pigeonListWithBackupAndRollback()
{
    QVERIFY(db().exec(
        "INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES "
        "(1, 'BE', '25', '0000000001', '0000AAAA'), (2, 'NL', '25', '0000000009', '0000FFFF')"));
    PigeonGrid grid;
    LoadPigeonList(db(), 1, grid);
    QCOMPARE(grid.Rows(), 3);
    grid.SetRows(4);
    for (int c = 1; c <= 6; ++c)
        grid.setCell(2, c, QStringList{"BE", "25", "0000000002", "", "F", "0000BBBB"}[c - 1]);
    QVERIFY(UpdateDatabase(db(), 1, grid));
    QCOMPARE(db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 2);
    QCOMPARE(db().scalar("SELECT count(*) FROM backup").toInt(), 1);
    QCOMPARE(db().scalar("SELECT volring FROM pigeons WHERE band = '0000000002'").toString(),
             QString("BE250000000002"));

    // The PL/pgSQL trigger refuses only band 3. After row 2 is changed to that band, the save
    // fails and both fanciers keep their counts.
    QVERIFY(db().exec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                      "IF NEW.band = '0000000003' THEN RAISE EXCEPTION 'disk full'; END IF; "
                      "RETURN NEW; END $$ LANGUAGE plpgsql"));
    QVERIFY(db().exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON pigeons FOR EACH ROW EXECUTE FUNCTION refuse()"));
    grid.setCell(2, 3, "0000000003");
    const Status saved = UpdateDatabase(db(), 1, grid);
    QVERIFY(!saved);
    QVERIFY2(saved.message.contains("disk full"), qPrintable(saved.message));
    QCOMPARE(db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 2);
    QCOMPARE(db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 2").toInt(), 1);
}

void TestPostgres::theUrlsParametersReachTheServer()
{
    // Every parameter of the URL goes to the connection: one the server must honour, one
    // it cannot (this server has no TLS), and quotes and backslashes that stay the value's.
    QCOMPARE(ConnectOptions({{"application_name", "it's a \\ test"}, {"bad key", "x"}}),
             QString("application_name='it\\'s a \\\\ test'"));
    const QString location = qEnvironmentVariable("PLOMAR_TEST_POSTGRES");
    QString error;
    {
        // "%20" in the URL arrives at the server as a space.
        Database named = Database::open(
            DatabaseLocation::parse(location + "?application_name=plomar%20club&connect_timeout=5"),
            &error);
        QVERIFY2(named.isOpen(), qPrintable(error));
        QCOMPARE(named.scalar("SHOW application_name").toString(), QString("plomar club"));
        // The server's notes stay off the terminal.
        QCOMPARE(named.scalar("SHOW client_min_messages").toString(), QString("warning"));
        named.close();
    }
    // sslmode=require against a server without TLS must fail with an error naming SSL.
    Database encrypted =
        Database::open(DatabaseLocation::parse(location + "?sslmode=require"), &error);
    QVERIFY(!encrypted.isOpen()); // never an unencrypted connection without a word
    QVERIFY2(error.contains("SSL", Qt::CaseInsensitive), qPrintable(error));
}

// The two rows differ in where the texts come from: installed but invalidated, so the first
// Translate reads them, or not installed, so Translate(db, 68) reads the list's own database.
void TestPostgres::aListLoadsWholeWhileTheTextsAreRead_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("the program's texts, not read yet") << true;
    QTest::newRow("no texts installed: read from the list's database") << false;
}

void TestPostgres::aListLoadsWholeWhileTheTextsAreRead()
{
    // The server gives one query's rows at a time on a connection: a screen text read while
    // the list comes in would cut it short, and the save after it would be refused.
    QFETCH(bool, installed);
    QVERIFY(db().exec("INSERT INTO pigeons (fancier, country, year, band, elcode, sex) VALUES "
                      "(1, 'BE', '25', '0000000001', '0000AAAA', 'F'), "
                      "(1, 'BE', '25', '0000000002', '0000BBBB', ' '), "
                      "(1, 'BE', '25', '0000000003', '0000CCCC', 'F')"));
    if (installed)
        InvalidateTranslations();
    else
        ScreenTexts::Install(nullptr);
    PigeonGrid grid;
    QByteArray state;
    // The load fills state, and the save passes it back. The test expects the save to succeed only
    // if the list came in whole.
    QVERIFY(LoadPigeonList(db(), 1, grid, &state));
    QCOMPARE(grid.Rows(), 5); // the heading, three pigeons, the empty row
    // Row 3 is the third pigeon by band, whose stored F shows as text 68.
    QCOMPARE(grid.cell(3, PigeonGrid::Sex), Translate(db(), 68));
    QVERIFY(UpdateDatabase(db(), 1, grid, SaveRule::LinkedOnly, state));
    QCOMPARE(db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 3);
}

// Both threads open the same emptied schema at once. Afterwards badges and screen texts are each
// present exactly once.
void TestPostgres::twoStartsAndTwoSavesAtOnce()
{
    const DatabaseLocation where =
        DatabaseLocation::parse(qEnvironmentVariable("PLOMAR_TEST_POSTGRES"));
    // Two PCs start on an empty database at once: both open it, and it holds everything once.
    db().close();
    {
        QString error;
        Database fresh = Database::open(where, &error);
        QVERIFY(fresh.exec("DROP SCHEMA public CASCADE"));
        QVERIFY(fresh.exec("CREATE SCHEMA public"));
    }
    // Element i is written only by thread i and read after both joins.
    QString errors[2];
    bool opened[2] = {false, false};
    std::atomic<int> ready{0};
    std::thread starts[2];
    for (int i = 0; i < 2; ++i) {
        starts[i] = std::thread([&, i] {
            // A start barrier: each thread counts itself, then yields until both have, so the two
            // OpenClubDatabase calls overlap.
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            // Each thread opens its own connection rather than sharing m_club, which is closed at
            // this point.
            Database db = ClubSchema::OpenClubDatabase(where, &errors[i]);
            opened[i] = db.isOpen();
            db.close();
        });
    }
    for (std::thread& t : starts)
        t.join();
    QVERIFY2(opened[0] && opened[1], qPrintable(errors[0] + " / " + errors[1]));
    QString error;
    m_club = ClubSchema::OpenClubDatabase(where, &error);
    QVERIFY2(db().isOpen(), qPrintable(error));
    QCOMPARE(db().scalar("SELECT count(*) FROM badges").toInt(), 5);
    QCOMPARE(db().scalar("SELECT count(*) FROM pclanguage").toInt(), DefaultScreenTexts().size());

    // Another PC saves the licence while this one does: this one is told it is taken.
    OtherWriter other(where,
                      {"INSERT INTO fanciers (licence, name, sort, actief) VALUES ('12345678', "
                       "'Other PC', 'OTHERPC', TRUE)"},
                      700, true);
    // The other connection must be ready before this PC saves, so that both saves of licence
    // 12345678 overlap.
    QVERIFY2(other.holding(), qPrintable(other.error()));
    FancierRecord record;
    record.licence = "12345678";
    record.name = "This PC";
    // This save returns 0 with error text 22. After the other writer joins, exactly one fancier
    // has the licence.
    QCOMPARE(SaveFancier(db(), record, &error), 0);
    QCOMPARE(error, Translate(22));
    other.join();
    QCOMPARE(db().scalar("SELECT count(*) FROM fanciers WHERE licence = '12345678'").toInt(), 1);

    // A database of another program (tables, but not the club's) is refused untouched.
    QVERIFY(db().exec("DROP TABLE language"));
    // With the language table gone, opening is refused with a reason. Nothing is created: language
    // is still missing afterwards.
    Database refused = ClubSchema::OpenClubDatabase(where, &error);
    QVERIFY(!refused.isOpen());
    QVERIFY2(error.contains("it has no table language"), qPrintable(error));
    QVERIFY(!db().hasTable("language"));
}

QTEST_GUILESS_MAIN(TestPostgres)
#include "tst_postgres.moc"
