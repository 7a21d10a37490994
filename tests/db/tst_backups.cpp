// Copies of the whole database: a copy and its restore while another connection is open,
// what a restore refuses, and the automatic copies that are kept.
#include "Fixtures.h"
#include "TestDatabase.h"
#include "shell/Backups.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

class TestBackups : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void copyAndRestoreWithAnotherConnectionOpen();
    void restoreRefuses_data();
    void restoreRefuses();
    void tenAutomaticCopiesAreKept();
    void aCopyNeverGoesOverTheDatabase_data();
    void aCopyNeverGoesOverTheDatabase();
    void anotherDatabasesCopiesStayApart();
    void copiesAtOnceNeverMeet();
    void aKilledCopyLeavesNothingBehind();
    void anOlderCopyWithoutATableIsRestored();
    void aOneFancierStepCopiesOnceADay();
};

void TestBackups::copyAndRestoreWithAnotherConnectionOpen()
{
    TestDatabase t;
    Database& db = t.db();
    AddFancier(db, 1, "11111111", "Aerts");
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES (1, 'BE', "
                    "'25', '0000000001', '0A0B0C0D')"));
    QString error;
    // A second connection to the same file, kept open through both the copy and the restore.
    Database other = Database::open(DatabaseLocation::parse(t.path()), &error); // a second PC, say
    QVERIFY2(other.isOpen(), qPrintable(error));
    QTemporaryDir dir;
    const QString copy = dir.filePath("club-copy.db");
    const Status made = Backups::BackupTo(db, copy);
    QVERIFY2(made, qPrintable(made.message));
    // A successful copy must leave no working file named after its target plus ".partial".
    QVERIFY(!QFile::exists(copy + ".partial"));

    // Work goes on, then the copy is put back.
    QVERIFY(db.exec("DELETE FROM pigeons"));
    AddFancier(db, 2, "22222222", "Baert");
    const Status restored = Backups::RestoreFrom(db, copy, "fanciers");
    QVERIFY2(restored, qPrintable(restored.message));
    // The restored database holds only the one fancier that the copy had.
    QCOMPARE(db.scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    // The connection that stayed open sees the restored pigeon, so the restore replaced the
    // contents under it.
    QCOMPARE(other.scalar("SELECT elcode FROM pigeons WHERE fancier = 1").toString(),
             QString("0A0B0C0D"));
    // The database as it stood before the restore is kept.
    const QStringList automatic = Backups::AutomaticBackupFiles(db);
    QCOMPARE(automatic.size(), 1);
    QVERIFY(automatic.constFirst().endsWith("-before-restore.db"));
    Database before = Database::open(DatabaseLocation::parse(automatic.constFirst()), &error);
    // That copy holds 2 fanciers and no pigeons: the state just before the restore.
    QCOMPARE(before.scalar("SELECT count(*) FROM fanciers").toInt(), 2);
    QCOMPARE(before.scalar("SELECT count(*) FROM pigeons").toInt(), 0);
    before.close();
    other.close();
}

void TestBackups::restoreRefuses_data()
{
    // The value "-" in content means no file is created at all.
    QTest::addColumn<QByteArray>("content"); // empty: another program's database
    QTest::addColumn<QString>("message");
    QTest::newRow("a text file") << QByteArray("not a database\n") << "not a database";
    QTest::newRow("another program's database") << QByteArray() << "is not a copy of this database";
    QTest::newRow("no such file") << QByteArray("-") << "There is no file";
}

void TestBackups::restoreRefuses()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    QTemporaryDir dir;
    const QString file = dir.filePath("copy.db");
    // An empty content builds a real SQLite database that holds one unrelated table.
    if (content.isEmpty()) {
        QString error;
        Database foreign = Database::open(DatabaseLocation::parse(file), &error);
        QVERIFY(foreign.exec("CREATE TABLE liefhebber (id integer)"));
        foreign.close();
    } else if (content != "-") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const Status restored = Backups::RestoreFrom(t.db(), file, "fanciers");
    QVERIFY(!restored);
    QVERIFY2(restored.message.contains(message), qPrintable(restored.message));
    // After a refusal, the data is unchanged and no automatic copy was made.
    QCOMPARE(t.db().scalar("SELECT name FROM fanciers WHERE id = 1").toString(), QString("Aerts"));
    QVERIFY(Backups::AutomaticBackupFiles(t.db()).isEmpty()); // nothing replaced, nothing kept
}

void TestBackups::tenAutomaticCopiesAreKept()
{
    TestDatabase t;
    // Copy i holds i fanciers; with K kept copies and K + 2 made, copies 1 and 2 are pruned, so
    // the newest kept copy holds K + 2 fanciers and the oldest holds 3.
    for (int i = 1; i <= Backups::KeptAutomatic + 2; ++i) {
        AddFancier(t.db(), i, QString("%1").arg(i, 8, 10, QChar('0')), QString("F%1").arg(i));
        QVERIFY(Backups::AutomaticBackup(t.db(), "download"));
        // Copy names carry the time to the millisecond, so the 2 ms wait keeps any two names
        // apart.
        QTest::qWait(2); // the names tell the time to the millisecond
    }
    const QStringList kept = Backups::AutomaticBackupFiles(t.db());
    QCOMPARE(kept.size(), Backups::KeptAutomatic);
    QString error;
    // The list is ordered newest first, so its first entry is the newest copy and its last the
    // oldest.
    Database newest = Database::open(DatabaseLocation::parse(kept.constFirst()), &error);
    QCOMPARE(newest.scalar("SELECT count(*) FROM fanciers").toInt(), Backups::KeptAutomatic + 2);
    newest.close();
    Database oldest = Database::open(DatabaseLocation::parse(kept.constLast()), &error);
    QCOMPARE(oldest.scalar("SELECT count(*) FROM fanciers").toInt(), 3);
    oldest.close();
}

void TestBackups::aCopyNeverGoesOverTheDatabase_data()
{
    // {db} is the database file and {dir} is its folder.
    QTest::addColumn<QString>("target"); // {db} and {dir} stand for the database and its folder
    QTest::addColumn<QString>("link");   // a link made first at the target, to this
    QTest::addColumn<QString>("said");
    QTest::newRow("the database") << "{db}"
                                  << ""
                                  << "is the database itself";
    QTest::newRow("its log") << "{db}-wal"
                             << ""
                             << "is the database itself";
    QTest::newRow("its shared memory") << "{db}-shm"
                                       << ""
                                       << "is the database itself";
    // A path that climbs out of backups with ".." and so points back at the database file.
    QTest::newRow("by \"..\"") << "{dir}/backups/../PLOMAR.db"
                               << ""
                               << "is the database itself";
    QTest::newRow("a link to it") << "{dir}/link.db"
                                  << "{db}"
                                  << "is the database itself";
    // A link to some unrelated file is refused as a link, so the copy never writes through it.
    QTest::newRow("a link to elsewhere") << "{dir}/link.db"
                                         << "{dir}/elsewhere.txt"
                                         << "is a link";
}

void TestBackups::aCopyNeverGoesOverTheDatabase()
{
    QFETCH(QString, target);
    QFETCH(QString, link);
    QFETCH(QString, said);
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    const QString folder = QFileInfo(t.path()).absolutePath();
    QDir(folder).mkpath("backups");
    // p is taken by value, so each call expands a fresh copy and leaves the fetched strings
    // unchanged.
    auto expand = [&](QString p) { return p.replace("{db}", t.path()).replace("{dir}", folder); };
    QFile elsewhere(folder + "/elsewhere.txt");
    QVERIFY(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.write("the club's notes\n");
    elsewhere.close();
    // QFile::link(target, name) creates a link named after the target column that points to the
    // path in the link column.
    if (!link.isEmpty())
        QVERIFY(QFile::link(expand(link), expand(target)));
    // Another program is working on it meanwhile.
    QString error;
    Database other = Database::open(DatabaseLocation::parse(t.path()), &error);
    // A write from another connection, to check that the refused copy disturbs neither that
    // connection nor the file.
    QVERIFY(other.exec("INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (2, "
                       "'22222222', 'Baert', 'BAERT', 1)"));
    const Status made = Backups::BackupTo(t.db(), expand(target));
    QVERIFY(!made);
    QVERIFY2(made.message.contains(said), qPrintable(made.message));
    // After the refusal, the other connection's row is still there, the database passes SQLite's
    // integrity check, and the unrelated file keeps its exact contents.
    QCOMPARE(other.scalar("SELECT count(*) FROM fanciers").toInt(), 2);
    QCOMPARE(t.db().scalar("PRAGMA integrity_check").toString(), QString("ok"));
    QVERIFY(elsewhere.open(QIODevice::ReadOnly));
    QCOMPARE(elsewhere.readAll(), QByteArray("the club's notes\n"));
    other.close();
}

void TestBackups::anotherDatabasesCopiesStayApart()
{
    // "PLOMAR-old.db" beside "PLOMAR.db" has copies named like "PLOMAR-..." too, and some
    // copies carry a date in the future (a PC clock once set ahead): a new copy of this
    // database is kept all the same, and only this database's copies are pruned.
    TestDatabase t;
    const QDir folder(QFileInfo(t.path()).absolutePath());
    QVERIFY(folder.mkpath("backups"));
    const QDir backups(folder.filePath("backups"));
    QStringList planted;
    // Twelve copies of the other database, dated 20990001 to 20990012.
    for (int i = 0; i < 12; ++i)
        planted << QString("PLOMAR-old-2099%1-120000-000-import.db").arg(i + 1, 4, 10, QChar('0'));
    // Twelve copies of this database dated 2099-12-31 23:59:00 through 23:59:11; their names sort
    // after any copy made now.
    for (int i = 0; i < 12; ++i)
        planted << QString("PLOMAR-20991231-2359%1-000-download.db").arg(i, 2, 10, QChar('0'));
    // Empty files are enough, because only the names take part in pruning.
    for (const QString& name : planted) {
        QFile f(backups.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString made;
    QVERIFY(Backups::AutomaticBackup(t.db(), "import", &made));
    QVERIFY(QFile::exists(made));
    const QStringList kept = Backups::AutomaticBackupFiles(t.db());
    // Pruning keeps K copies, and the one just made is among them even though twelve names look
    // newer.
    QCOMPARE(kept.size(), Backups::KeptAutomatic);
    QVERIFY(kept.contains(made));
    for (const QString& f : kept)
        QVERIFY2(!QFileInfo(f).fileName().startsWith("PLOMAR-old-"), qPrintable(f));
    // The other database's copies are all there still.
    QCOMPARE(backups.entryList({"PLOMAR-old-*.db"}, QDir::Files).size(), 12);
}

void TestBackups::copiesAtOnceNeverMeet()
{
    // Two PCs copy the database in the same moment, again and again: every copy is made, none
    // fails on the other's name.
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    const QString path = t.path();
    // ready works as a start barrier: each thread counts itself in, then spins until both have
    // arrived, so the two sets of copies overlap.
    std::atomic<int> failures{0}, ready{0};
    QString why;
    std::vector<std::thread> threads;
    for (int pc = 0; pc < 2; ++pc) {
        threads.emplace_back([&] {
            QString error;
            Database db = Database::open(DatabaseLocation::parse(path), &error);
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            // Each thread makes 20 copies, 40 in all, and every one of them must succeed.
            for (int i = 0; i < 20; ++i) {
                const Status made = Backups::AutomaticBackup(db, "import");
                if (!made) {
                    ++failures;
                    why = made.message;
                }
            }
            db.close();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY2(failures == 0, qPrintable(why));
    // Even with both threads copying at once, pruning ends at exactly K copies.
    QCOMPARE(Backups::AutomaticBackupFiles(t.db()).size(), Backups::KeptAutomatic);
    const QDir backups(QFileInfo(path).absoluteDir().filePath("backups"));
    // QDir::Hidden makes hidden working files count as well.
    QCOMPARE(backups.entryList({"*.partial", "*.claim"}, QDir::Files | QDir::Hidden).size(), 0);
}

void TestBackups::aKilledCopyLeavesNothingBehind()
{
    // A copy killed half-way left its partial file, named after its process; the next copy
    // into the folder removes it, and leaves one of a process that still runs.
    TestDatabase t;
    QProcess gone;
    // A process that exits at once gives a process id that no longer runs.
    gone.start("true");
    QVERIFY(gone.waitForFinished());
    // If no id was reported, 999999 is used instead.
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    QTemporaryDir dir;
    // The partial name follows the pattern target, 0, process id, ".partial"; its journal sits
    // beside it.
    const QString dead = dir.filePath(QString("copy.db.0.%1.partial").arg(deadPid));
    const QString deadJournal = dead + "-journal";
    // A claim file records the process that holds a name, here the process that has exited.
    const QString deadClaim = dir.filePath("PLOMAR-20261213-101500-000-import.db.claim");
    const QString alive =
        dir.filePath(QString("other.db.0.%1.partial").arg(QCoreApplication::applicationPid()));
    for (const QString& f : {dead, deadJournal, deadClaim, alive}) {
        QFile file(f);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (f == deadClaim)
            file.write(QByteArray::number(deadPid));
    }
    // Copying into the folder removes the leftovers of the exited process and still produces the
    // copy.
    QVERIFY(Backups::BackupTo(t.db(), dir.filePath("copy.db")));
    QVERIFY(!QFile::exists(dead));
    QVERIFY(!QFile::exists(deadJournal));
    QVERIFY(!QFile::exists(deadClaim));
    QVERIFY(QFile::exists(alive));
    QVERIFY(QFile::exists(dir.filePath("copy.db")));
}

void TestBackups::anOlderCopyWithoutATableIsRestored()
{
    // A copy made before the list history existed: its tables come back, the newer one is
    // left as it is.
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    QTemporaryDir dir;
    const QString copy = dir.filePath("old.db");
    QVERIFY(Backups::BackupTo(t.db(), copy));
    {
        QString error;
        Database old = Database::open(DatabaseLocation::parse(copy), &error);
        // The copy loses the listhistory table, as a copy from before that table existed would.
        QVERIFY(old.exec("DROP TABLE listhistory"));
        old.close();
    }
    AddFancier(t.db(), 2, "22222222", "Baert");
    const Status restored = Backups::RestoreFrom(t.db(), copy, "fanciers");
    QVERIFY2(restored, qPrintable(restored.message));
    QCOMPARE(t.db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    // The restore brings back the copy's rows and still leaves the current database with its
    // listhistory table.
    QVERIFY(t.db().hasTable("listhistory"));
}

void TestBackups::aOneFancierStepCopiesOnceADay()
{
    TestDatabase t;
    QString made;
    // The first one-fancier copy of the day is made, and its path is reported.
    QVERIFY(Backups::AutomaticBackup(t.db(), "receive", &made, Backups::Scope::OneFancier));
    QVERIFY(!made.isEmpty());
    // A second one-fancier copy on the same day makes no file and clears made to empty.
    QVERIFY(Backups::AutomaticBackup(t.db(), "import", &made, Backups::Scope::OneFancier));
    QVERIFY(made.isEmpty()); // today's copy stands; the list history keeps his list
    QCOMPARE(Backups::AutomaticBackupFiles(t.db()).size(), 1);
    // A whole-club step copies even after today's one-fancier copy.
    QVERIFY(Backups::AutomaticBackup(t.db(), "download", &made)); // the whole clock: always
    QVERIFY(!made.isEmpty());
    QCOMPARE(Backups::AutomaticBackupFiles(t.db()).size(), 2);
}

QTEST_GUILESS_MAIN(TestBackups)
#include "tst_backups.moc"
