// What a club meets on its own PCs: a full disk, another program holding the database, two
// PCs starting at once, two saves of the same licence at once.
#include "OtherWriter.h"
#include "TestDatabase.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "platform/MessageBox.h"
#include "records/Fanciers.h"
#include "shell/Backups.h"
#include "shell/ClubSchema.h"
#include "shell/DefaultTexts.h"
#include "shell/PigeonLists.h"
#include "shell/Translate.h"
#include "transfer/TransferForm.h"
#include "transfer/TransferNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>
#include <vector>

namespace
{

int count(Database& db, const QString& sql, const QVariantList& values = {})
{
    return db.scalar(sql, values).toInt();
}

Status saveList(Database& db, int pigeons)
{
    PigeonGrid grid;
    grid.SetRows(pigeons + 1);
    for (int r = 1; r <= pigeons; ++r) {
        grid.setCell(r, PigeonGrid::Country, "BE");
        grid.setCell(r, PigeonGrid::Year, "25");
        // Bands are the row number in decimal, zero-padded to ten digits, so row 7 gets
        // "0000000007" and every band in the list differs.
        grid.setCell(r, PigeonGrid::Band, QString("%1").arg(r, 10, 10, QChar('0')));
        // The El. band is the row number in hexadecimal, zero-padded to eight digits and
        // upper-cased, so row 26 gets "0000001A" and no two rows share a chip.
        grid.setCell(r, PigeonGrid::ElBand, QString("%1").arg(r, 8, 16, QChar('0')).toUpper());
        // The padded colour makes each row longer, so a list of thousands of pigeons needs more
        // room than a nearly full disk has left.
        grid.setCell(r, PigeonGrid::Color, "BLAUW GESCHELPT " + QString(30, QChar('x')));
    }
    // The list is stored for fancier 1, so callers must create that fancier first, as the
    // full-disk test does before its first save.
    return UpdateDatabase(db, 1, grid);
}

// Opens the club database at path on a thread of its own: what it ends with.
struct Start {
    // Filled by OpenClubDatabase on this start's own thread; only read after the thread is joined.
    QString error;
    // Set from isOpen() before the thread closes its connection, so it records whether this start
    // succeeded.
    bool opened = false;
};

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function, so message boxes counted in one test never show up in the
    // next.
    void init() { MessageBoxes::reset(); }
    void firstStartOnAFullDiskLeavesNothing();
    void saveOnAFullDiskSaysWhyAndKeepsTheList();
    void twoFirstStartsAtOnce();
    // QtTest runs each *_data function first and then runs its test once per row, fetching the
    // row's values with QFETCH.
    void startWhileAnotherProgramWrites_data();
    void startWhileAnotherProgramWrites();
    void restoresThatChangeNothingKeepNoCopy();
    void licenceSavedOnAnotherPcMeanwhile();
    void theDatabaseKeepsLicencesApart();
    void combineNumbersTakenAtOnce();
    void twoListsAtOnceNeverShareAChip_data();
    void twoListsAtOnceNeverShareAChip();
};

void TestFaults::firstStartOnAFullDiskLeavesNothing()
{
    SmallDisk disk(1024);
    // Skipped rather than failed, so runs without root still pass the other tests.
    if (!disk.mounted())
        QSKIP("a small disk can only be mounted as root");
    // The disk is filled before the database exists, so the very first start is the one that runs
    // out of room.
    disk.fill(24);
    const QString path = disk.filePath("PLOMAR.db");
    QString error;
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    // The start must fail as a whole, with an error that names both the cause and the file.
    QVERIFY(!db.isOpen());
    QVERIFY2(error.contains("full"), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(disk.files(), QStringList()); // no half database, no leftovers

    // With room again, the next start makes the whole database.
    disk.empty();
    db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    QCOMPARE(count(db, "SELECT count(*) FROM pclanguage"), DefaultScreenTexts().size());
    QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    db.close();
}

void TestFaults::saveOnAFullDiskSaysWhyAndKeepsTheList()
{
    SmallDisk disk(2048);
    if (!disk.mounted())
        QSKIP("a small disk can only be mounted as root");
    const QString path = disk.filePath("PLOMAR.db");
    QString error;
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    // Fancier 1 must exist before saveList, which stores its pigeons under fancier 1.
    QVERIFY(db.exec("INSERT INTO fanciers (id, licence, name) VALUES (1, '12345678', 'Jan')"));
    // Three pigeons are stored while there is still room; they are the list the failed save must
    // leave in place.
    QVERIFY(saveList(db, 3));
    disk.fill();

    // With the disk full, 3000 pigeons cannot be written, so the save must fail and leave the
    // stored list of three untouched.
    const Status saved = saveList(db, 3000);
    QVERIFY(!saved);
    QVERIFY2(saved.message.contains("full"), qPrintable(saved.message));
    QCOMPARE(count(db, "SELECT count(*) FROM pigeons WHERE fancier = 1"), 3);

    // The fancier record too: refused with the reason, the stored one unchanged.
    FancierRecord record = *LoadFancier(db, 1);
    // A name of 200000 characters needs more room than the full disk offers, so this save also
    // fails for lack of space.
    record.name = QString(200000, QChar('J'));
    // SaveFancier returns 0 when it refuses, and it puts the reason in error.
    QCOMPARE(SaveFancier(db, record, &error), 0);
    QVERIFY2(error.contains("full"), qPrintable(error));
    QCOMPARE(db.scalar("SELECT name FROM fanciers WHERE id = 1").toString(), QString("Jan"));

    disk.empty();
    // The same 3000-pigeon save succeeds once room is back, which shows that the earlier refusal
    // came only from the disk.
    QVERIFY(saveList(db, 3000));
    QCOMPARE(count(db, "SELECT count(*) FROM pigeons WHERE fancier = 1"), 3000);
    // What a save sets aside for itself is no table of the database (a restore or an
    // import goes through the database's tables).
    QVERIFY(!db.tables().contains("replacedpigeons"));
    db.close();
}

void TestFaults::twoFirstStartsAtOnce()
{
    // Two PCs (or two windows) started on a database that does not exist yet: both open it,
    // and it holds everything once.
    for (int round = 0; round < 20; ++round) {
        // A new temporary directory each round means the database never exists when both threads
        // start.
        QTemporaryDir dir;
        const QString path = dir.filePath("PLOMAR.db");
        Start starts[2];
        // Each thread increments ready and then spins until both have arrived, so the two
        // OpenClubDatabase calls begin as close together as possible.
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (Start& start : starts) {
            // path is copied into each thread; start and ready are shared by reference, which is
            // sound because the threads are joined before any of them goes out of scope.
            threads.emplace_back([&start, &ready, path] {
                ++ready;
                while (ready < 2)
                    std::this_thread::yield();
                Database db =
                    ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &start.error);
                start.opened = db.isOpen();
                db.close();
            });
        }
        for (std::thread& t : threads)
            t.join();
        // Results are checked only on the test thread after the join: a QVERIFY inside the lambda
        // would return from the lambda, not from the test.
        for (const Start& start : starts)
            QVERIFY2(start.opened, qPrintable(QString("round %1: %2").arg(round).arg(start.error)));
        QString error;
        // A third, ordinary start reads what the racing starts made.
        Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
        QCOMPARE(count(db, "SELECT count(*) FROM pclanguage"), DefaultScreenTexts().size());
        // The distinct count must equal the row count, so neither start inserted the default texts
        // a second time.
        QCOMPARE(count(db, "SELECT count(DISTINCT id) FROM pclanguage"),
                 DefaultScreenTexts().size());
        db.close();
        // Hidden files are listed too; no file whose name contains ".new-" may remain after the
        // starts.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".new-"),
                 QStringList());
    }
}

void TestFaults::startWhileAnotherProgramWrites_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("toChange"); // the start has something to add
    QTest::addColumn<bool>("opens");
    // The writer releases after 800 ms, within what the start will wait, so the start succeeds
    // after waiting.
    QTest::newRow("it finishes first: the start waits for it") << 800 << true << true;
    // A 7000 ms hold outlasts the start's wait, so a start that needs to write must give up and
    // report the lock.
    QTest::newRow("it holds the database too long: the start says why") << 7000 << true << false;
    // Same long hold, but the database is already complete, so the start must open without waiting
    // at all.
    QTest::newRow("nothing to change: the start needs no write") << 7000 << false << true;
}

void TestFaults::startWhileAnotherProgramWrites()
{
    QFETCH(int, holdMs);
    QFETCH(bool, toChange);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    const QString path = dir.filePath("PLOMAR.db");
    QString error;
    {
        Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        // Removing every badge above id 2 leaves two of the five, so the next start has rows to
        // restore and needs a write.
        if (toChange)
            QVERIFY(db.exec("DELETE FROM badges WHERE id > 2")); // the next start tops them up
        db.close();
    }
    // The first 100 bytes are the SQLite file header, which includes the file change counter; they
    // are compared after a start that should not write.
    const QByteArray header = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.read(100);
    }();
    OtherWriter other(DatabaseLocation::parse(path),
                      {"INSERT INTO fanciers (name) VALUES ('Elsewhere')"}, holdMs, true);
    // The other writer must already hold its transaction before the start begins, or the test
    // would not exercise the lock.
    QVERIFY2(other.holding(), qPrintable(other.error()));
    // Measures how long the start takes, so a start that waited for the writer can be told apart
    // from one that did not.
    QElapsedTimer waited;
    waited.start();
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QCOMPARE(db.isOpen(), opens);
    if (!toChange) {
        QVERIFY2(waited.elapsed() < holdMs,
                 "a start with nothing to change does not wait for the writer");
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QCOMPARE(f.read(100), header); // not even the file's change counter moved
    }
    // Waits for the other writer to commit and finish before the database is checked.
    other.join();
    if (!opens) {
        QVERIFY2(error.contains("locked"), qPrintable(error));
        // A plain Database::open, not OpenClubDatabase, so checking the refused start does not
        // itself restore the badges.
        db = Database::open(DatabaseLocation::parse(path), &error);
        QCOMPARE(count(db, "SELECT count(*) FROM badges"), 2); // nothing done
    } else {
        QCOMPARE(count(db, "SELECT count(*) FROM badges"), 5);
    }
    // In every row, the other program's insert is committed exactly once, whether or not the start
    // succeeded.
    QCOMPARE(count(db, "SELECT count(*) FROM fanciers WHERE name = 'Elsewhere'"), 1);
    db.close();
}

void TestFaults::restoresThatChangeNothingKeepNoCopy()
{
    TestDatabase t;
    QVERIFY(t.db().exec("INSERT INTO fanciers (licence, name) VALUES ('12345678', 'Jan')"));
    // The database itself is no copy of it.
    Status restored = Backups::RestoreFrom(t.db(), t.path(), "fanciers");
    QVERIFY(!restored);
    QVERIFY2(restored.message.contains("the database itself"), qPrintable(restored.message));
    QVERIFY(Backups::AutomaticBackupFiles(t.db()).isEmpty());
    // A restore the database refuses half-way: the copy made before it goes again.
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.db");
    // The copy holds fancier Jan; it is the source of the restore that is made to fail.
    QVERIFY(Backups::BackupTo(t.db(), copy));
    // The trigger aborts every insert into fanciers, so the restore fails after it has begun
    // writing that table.
    QVERIFY(t.db().exec("CREATE TRIGGER refuse BEFORE INSERT ON fanciers BEGIN SELECT RAISE(ABORT, "
                        "'refused'); END"));
    restored = Backups::RestoreFrom(t.db(), copy, "fanciers");
    QVERIFY(!restored);
    // The copy set aside before the failed restore must be gone again, and Jan must still be
    // there, so nothing was half-restored.
    QVERIFY(Backups::AutomaticBackupFiles(t.db()).isEmpty());
    QCOMPARE(t.db().scalar("SELECT name FROM fanciers").toString(), QString("Jan"));
}

void TestFaults::licenceSavedOnAnotherPcMeanwhile()
{
    // The other PC's save of the same licence is under way when this one saves: this one is
    // told the licence is taken, and the licence is stored once.
    TestDatabase t;
    // The other connection inserts the same licence and holds its transaction for 700 ms while
    // this PC saves.
    OtherWriter other(DatabaseLocation::parse(t.path()),
                      {"INSERT INTO fanciers (licence, name, sort, actief) VALUES ('12345678', "
                       "'Other PC', 'OTHERPC', 1)"},
                      700, true);
    QVERIFY2(other.holding(), qPrintable(other.error()));
    FancierRecord record;
    record.licence = "12345678";
    record.name = "This PC";
    QString error;
    // The save made while the other transaction is still open must be refused with text 22, not
    // left to wait until it is stored twice.
    QCOMPARE(SaveFancier(t.db(), record, &error), 0);
    QCOMPARE(error, Translate(22));
    other.join();
    // After the other writer commits, the licence exists once, and it belongs to the other PC's
    // record.
    QCOMPARE(count(t.db(), "SELECT count(*) FROM fanciers WHERE licence = '12345678'"), 1);
    QCOMPARE(t.db().scalar("SELECT name FROM fanciers WHERE licence = '12345678'").toString(),
             QString("Other PC"));
}

void TestFaults::theDatabaseKeepsLicencesApart()
{
    TestDatabase t;
    Database& db = t.db();
    QVERIFY(db.exec("INSERT INTO fanciers (licence, name) VALUES ('12345678', 'A')"));
    // The second insert fails because of the unique index fanciers_licence, which is dropped
    // further down.
    QVERIFY(!db.exec("INSERT INTO fanciers (licence, name) VALUES ('12345678', 'B')"));
    // Blank licences stay free.
    QVERIFY(db.exec("INSERT INTO fanciers (licence, name) VALUES (' ', 'C'), (' ', 'D'), (NULL, "
                    "'E'), (NULL, 'F')"));

    // A database where two fanciers share a licence already (an older one) still opens; the
    // windows keep the licences apart from then on.
    QVERIFY(db.exec("DROP INDEX fanciers_licence"));
    QVERIFY(db.exec("INSERT INTO fanciers (licence, name) VALUES ('12345678', 'B')"));
    const QString path = t.path();
    // The connection is closed first, so the reopen runs the club start-up over the file with the
    // duplicate.
    db.close();
    QString error;
    Database again = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    QVERIFY2(again.isOpen(), qPrintable(error));
    // SharedLicences reports each licence held by more than one fancier, here only 12345678.
    QCOMPARE(ClubSchema::SharedLicences(again), QStringList{"12345678"});
    FancierRecord record;
    record.licence = "12345678";
    // A new record with the shared licence is still refused with text 22, read through the
    // reopened database.
    QCOMPARE(SaveFancier(again, record, &error), 0);
    QCOMPARE(error, Translate(again, 22));
    again.close();
}

void TestFaults::combineNumbersTakenAtOnce()
{
    // Two programs add combines at the same moment: each gets a number of its own.
    TestDatabase t;
    const QString path = t.path();
    std::atomic<int> failures{0}, ready{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < 2; ++p) {
        // Each thread opens its own connection on the same file, as a second program would.
        threads.emplace_back([&] {
            QString error;
            Database db = Database::open(DatabaseLocation::parse(path), &error);
            // The lambda returns an empty string for every number it is given.
            TransferForm form(db, TransferNames::Plomar(), [](int) { return QString(); });
            // The barrier comes after each form is built, so only the AddCombine calls race.
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            // Twenty-five combines per thread, fifty in all; any failure is counted and not
            // retried.
            for (int i = 0; i < 25; ++i) {
                if (!form.AddCombine(QString()))
                    ++failures;
            }
            db.close();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
    // Fifty rows with fifty distinct ids: no number was handed out twice and no add was lost.
    QCOMPARE(count(t.db(), "SELECT count(DISTINCT id) FROM combine"), 50);
    QCOMPARE(count(t.db(), "SELECT count(*) FROM combine"), 50);
}

void TestFaults::twoListsAtOnceNeverShareAChip_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("SQLite") << false;
    // The PostgreSQL row is added only when PLOMAR_TEST_POSTGRES is set.
    if (!qEnvironmentVariableIsEmpty("PLOMAR_TEST_POSTGRES"))
        QTest::newRow("PostgreSQL") << true;
}

void TestFaults::twoListsAtOnceNeverShareAChip()
{
    // Two PCs store lists for two fanciers at the same moment, both with the same chip: the
    // chip is checked inside each list's transaction, so one list is stored and the other
    // refused, never one chip on two fanciers.
    QFETCH(bool, postgres);
    // Owns the SQLite test database for the whole test; it stays empty for PostgreSQL.
    std::unique_ptr<TestDatabase> file;
    DatabaseLocation where;
    if (postgres) {
        where = EmptyPostgresDatabase(QStringLiteral("chips"));
        QString error;
        Database made = ClubSchema::OpenClubDatabase(where, &error);
        QVERIFY2(made.isOpen(), qPrintable(error));
        made.close();
    } else {
        file = std::make_unique<TestDatabase>();
        where = DatabaseLocation::parse(file->path());
    }
    QString error;
    Database db = Database::open(where, &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    // Two fanciers: id 1 gets licence "10000001" and id 2 gets "10000002".
    for (int id = 1; id <= 2; ++id)
        QVERIFY(
            db.exec("INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (?, ?, ?, ?, ?)",
                    {id, QString("1000000%1").arg(id), QString("Fancier %1").arg(id),
                     QString("F%1").arg(id), true}));
    for (int round = 0; round < 10; ++round) {
        // A new chip each round; round 3 gives "C0C0C003".
        const QString chip = QString("C0C0C0%1").arg(round, 2, 10, QChar('0'));
        std::atomic<int> stored{0}, refused{0}, ready{0};
        // Holds any refusal that was neither a store nor the expected chip message, so the test
        // thread can report it.
        QString other;
        std::vector<std::thread> threads;
        for (int fancier = 1; fancier <= 2; ++fancier) {
            // fancier is captured by value because the loop variable changes before the thread
            // runs.
            threads.emplace_back([&, fancier] {
                QString why;
                Database pc = Database::open(where, &why);
                const QList<PigeonLists::Pigeon> list = {
                    {"BE",
                     "26",
                     QString("%1%2").arg(fancier).arg(round, 9, 10, QChar('0')),
                     " ",
                     chip,
                     {},
                     "line 2"}};
                // Both connections are open and both lists built before either thread passes the
                // barrier.
                ++ready;
                while (ready < 2)
                    std::this_thread::yield();
                const Status done =
                    PigeonLists::Replace(pc, PigeonLists::Table::Plomar(), fancier, list);
                if (done)
                    ++stored;
                else if (done.message.contains(QString("the El. band %1 is on pigeon").arg(chip)))
                    ++refused;
                else
                    other = done.message;
                pc.close();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Exactly one list must be stored and the other refused with the chip message; any other
        // outcome fails the round.
        QVERIFY2(other.isEmpty(), qPrintable(other));
        QCOMPARE(stored.load(), 1);
        QCOMPARE(refused.load(), 1);
        QCOMPARE(count(db, "SELECT count(*) FROM pigeons WHERE elcode = ?", {chip}), 1);
        // Emptying pigeons after each round lets the next round start with no chip in use.
        QVERIFY(db.exec("DELETE FROM pigeons"));
    }
    db.close();
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
