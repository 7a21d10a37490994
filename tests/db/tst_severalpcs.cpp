// Several PCs on one club database (PostgreSQL): saves at the same time, the same fancier on
// two PCs, numbers two PCs take at once, and a server that goes away during a save.
// scripts/with-postgres starts the server and tells where it is (and how to stop it).
#include "OtherWriter.h"
#include "TestDatabase.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "platform/MessageBox.h"
#include "records/Fanciers.h"
#include "shell/ClubSchema.h"
#include "shell/ListHistory.h"
#include "shell/Translate.h"
#include "transfer/TransferForm.h"
#include "transfer/TransferNames.h"

#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

DatabaseLocation server()
{
    return DatabaseLocation::parse(qEnvironmentVariable("PLOMAR_TEST_POSTGRES"));
}

// A list of n pigeons whose bands start with the prefix.
std::unique_ptr<PigeonGrid> listOf(const QString& prefix, int n)
{
    auto grid = std::make_unique<PigeonGrid>();
    grid->SetRows(n + 1);
    for (int r = 1; r <= n; ++r) {
        grid->setCell(r, PigeonGrid::Country, "BE");
        grid->setCell(r, PigeonGrid::Year, "25");
        grid->setCell(r, PigeonGrid::Band,
                      prefix + QString("%1").arg(r, 10 - int(prefix.size()), 10, QChar('0')));
        // One chip, one pigeon: each list's chips are its own.
        grid->setCell(
            r, PigeonGrid::ElBand,
            (prefix + QString("%1").arg(r, 8 - int(prefix.size()), 16, QChar('0'))).toUpper());
    }
    return grid;
}

QStringList bands(Database& db, const QString& table, int fancier)
{
    QSqlQuery q;
    db.select(q, QString("SELECT band FROM %1 WHERE fancier = ? ORDER BY band").arg(table),
              {fancier});
    QStringList list;
    while (q.next())
        list << q.value(0).toString();
    return list;
}

QStringList bandsOf(const PigeonGrid& grid)
{
    QStringList list;
    for (int r = 1; r < grid.Rows(); ++r)
        list << grid.cell(r, PigeonGrid::Band);
    list.sort();
    return list;
}

// Runs each job on a thread of its own, all let go at once; each opens its own connection.
void together(const std::vector<std::function<void(Database&)>>& jobs)
{
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (const auto& job : jobs) {
        threads.emplace_back([&ready, &jobs, job] {
            QString error;
            Database db = Database::open(server(), &error);
            ++ready;
            while (ready < int(jobs.size()))
                std::this_thread::yield();
            job(db);
            db.close();
        });
    }
    for (std::thread& t : threads)
        t.join();
}

} // namespace

class TestSeveralPcs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void twoFanciersSavedAtOnce();
    void theSameFancierOnTwoPcs();
    void numbersTakenAtOnce();
    void connectionLostDuringASave();
    void serverStoppedAndStartedAgain();

private:
    Database m_club;
    std::unique_ptr<ScreenTexts> m_texts;
};

void TestSeveralPcs::init()
{
    if (qEnvironmentVariableIsEmpty("PLOMAR_TEST_POSTGRES"))
        QSKIP("no PostgreSQL server for the tests (scripts/with-postgres starts one)");
    QString error;
    {
        Database fresh = Database::open(server(), &error);
        QVERIFY2(fresh.isOpen(), qPrintable(error));
        QVERIFY(fresh.exec("DROP SCHEMA public CASCADE"));
        QVERIFY(fresh.exec("CREATE SCHEMA public"));
    }
    m_club = ClubSchema::OpenClubDatabase(server(), &error);
    QVERIFY2(m_club.isOpen(), qPrintable(error));
    m_texts = std::make_unique<ScreenTexts>(m_club);
    ScreenTexts::Install(m_texts.get());
    MessageBoxes::reset();
    for (int id = 1; id <= 2; ++id)
        QVERIFY(m_club.exec(
            "INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (?, ?, ?, ?, TRUE)",
            {id, QString("1000000%1").arg(id), QString("Fancier %1").arg(id),
             QString("F%1").arg(id)}));
    Translate(68); // the screen texts the grids use are read here, not on the other threads
}

void TestSeveralPcs::cleanup()
{
    ScreenTexts::Install(nullptr);
    m_club.close();
}

void TestSeveralPcs::twoFanciersSavedAtOnce()
{
    // Two PCs save the lists of two fanciers at the same moment, again and again: every save
    // goes through, each fancier keeps the list last saved for him, and backup holds the
    // replaced list of one save only.
    std::vector<std::unique_ptr<PigeonGrid>> lists;
    for (int round = 0; round < 15; ++round) {
        lists.push_back(listOf(QString("1%1").arg(round, 2, 10, QChar('0')), 30 + round));
        lists.push_back(listOf(QString("2%1").arg(round, 2, 10, QChar('0')), 40 + round));
    }
    std::atomic<int> failed{0};
    QString why;
    for (int round = 0; round < 15; ++round) {
        together({[&](Database& db) {
                      const Status saved = UpdateDatabase(db, 1, *lists[size_t(2 * round)]);
                      if (!saved) {
                          ++failed;
                          why = saved.message;
                      }
                  },
                  [&](Database& db) {
                      const Status saved = UpdateDatabase(db, 2, *lists[size_t(2 * round + 1)]);
                      if (!saved) {
                          ++failed;
                          why = saved.message;
                      }
                  }});
        QVERIFY2(failed == 0, qPrintable(why));
        Database& db = m_club;
        QCOMPARE(bands(db, "pigeons", 1), bandsOf(*lists[size_t(2 * round)]));
        QCOMPARE(bands(db, "pigeons", 2), bandsOf(*lists[size_t(2 * round + 1)]));
        QVERIFY(db.scalar("SELECT count(DISTINCT fancier) FROM backup").toInt() <= 1);
        if (round > 0) {
            const int whose = db.scalar("SELECT max(fancier) FROM backup").toInt();
            const PigeonGrid& replaced = *lists[size_t(2 * (round - 1) + whose - 1)];
            QCOMPARE(bands(db, "backup", whose), bandsOf(replaced));
        }
    }
    // Each fancier's earlier lists are his own, newest first.
    for (int id = 1; id <= 2; ++id) {
        const QList<ListHistory::SavedList> kept = ListHistory::Lists(m_club, id);
        QCOMPARE(kept.size(), ListHistory::Kept);
        QCOMPARE(kept.constFirst().pigeons, (id == 1 ? 30 : 40) + 13);
    }
}

void TestSeveralPcs::theSameFancierOnTwoPcs()
{
    Database& here = m_club;
    QVERIFY(UpdateDatabase(here, 1, *listOf("1", 3)));
    // This PC loads the list; another PC saves the fancier's list meanwhile.
    PigeonGrid shown;
    QByteArray loaded;
    QVERIFY(LoadPigeonList(here, 1, shown, &loaded));
    {
        QString error;
        Database other = Database::open(server(), &error);
        QVERIFY(UpdateDatabase(other, 1, *listOf("2", 5)));
    }
    bool changedElsewhere = false;
    const Status saved =
        UpdateDatabase(here, 1, *listOf("3", 4), SaveRule::LinkedOnly, loaded, &changedElsewhere);
    QVERIFY(!saved);
    QVERIFY(changedElsewhere);
    QVERIFY2(saved.message.contains("changed elsewhere"), qPrintable(saved.message));
    QCOMPARE(bands(here, "pigeons", 1).size(), 5); // the other PC's list stands

    // Both PCs load and save at the same moment: one is told.
    for (int round = 0; round < 5; ++round) {
        QByteArray state;
        PigeonGrid grid;
        QVERIFY(LoadPigeonList(here, 1, grid, &state));
        const auto a = listOf(QString("4%1").arg(round), 6),
                   b = listOf(QString("5%1").arg(round), 7);
        std::atomic<int> told{0}, done{0};
        const auto save = [&](const PigeonGrid& list) {
            return [&, &list = list](Database& db) {
                bool changed = false;
                if (UpdateDatabase(db, 1, list, SaveRule::LinkedOnly, state, &changed))
                    ++done;
                else if (changed)
                    ++told;
            };
        };
        together({save(*a), save(*b)});
        QCOMPARE(done.load(), 1);
        QCOMPARE(told.load(), 1);
        const int stored = bands(here, "pigeons", 1).size();
        QVERIFY(stored == 6 || stored == 7);
    }

    // The fancier record: the same.
    FancierRecord shownRecord = *LoadFancier(here, 2);
    {
        QString error;
        Database other = Database::open(server(), &error);
        const FancierRecord read = *LoadFancier(other, 2);
        FancierRecord changed = read;
        changed.city = "Brugge";
        QCOMPARE(SaveFancier(other, changed, &error, &read), 2);
    }
    FancierRecord mine = shownRecord;
    mine.name = "Mine";
    QString error;
    bool recordChanged = false;
    QCOMPARE(SaveFancier(here, mine, &error, &shownRecord, &recordChanged), 0);
    QVERIFY(recordChanged);
    QCOMPARE(LoadFancier(here, 2)->city, QString("Brugge"));
    QCOMPARE(LoadFancier(here, 2)->name, QString("Fancier 2"));
}

void TestSeveralPcs::numbersTakenAtOnce()
{
    // Two PCs add combines at the same moment: each gets a number of its own.
    std::atomic<int> failures{0};
    const auto adder = [&](Database& db) {
        TransferForm form(db, TransferNames::Plomar(), [](int) { return QString(); });
        for (int i = 0; i < 25; ++i) {
            if (!form.AddCombine(QString()))
                ++failures;
        }
    };
    together({adder, adder});
    QCOMPARE(failures.load(), 0);
    Database& db = m_club;
    QCOMPARE(db.scalar("SELECT count(*) FROM combine").toInt(), 50);
    QCOMPARE(db.scalar("SELECT count(DISTINCT id) FROM combine").toInt(), 50);
    // The database itself refuses a number taken.
    QVERIFY(!db.exec("INSERT INTO combine (id, naam) VALUES (1, 'Twice')"));
    QVERIFY(db.uniqueViolation());
}

void TestSeveralPcs::connectionLostDuringASave()
{
    Database& db = m_club;
    QVERIFY(UpdateDatabase(db, 1, *listOf("1", 3)));
    const int pid = db.scalar("SELECT pg_backend_pid()").toInt();
    // Another PC holds the fancier's list; while this save waits for it, the connection is cut
    // (as when the network drops or the server is restarted).
    OtherWriter other(server(), {"SELECT id FROM fanciers WHERE id = 1 FOR UPDATE"}, 3000, false);
    QVERIFY2(other.holding(), qPrintable(other.error()));
    std::thread cut([pid] {
        QThread::msleep(500);
        QString error;
        Database admin = Database::open(server(), &error);
        admin.exec("SELECT pg_terminate_backend(?)", {pid});
        admin.close();
    });
    const Status saved = UpdateDatabase(db, 1, *listOf("2", 5));
    cut.join();
    other.join();
    QVERIFY(!saved);
    QVERIFY2(saved.message.contains("terminat") || saved.message.contains("closed"),
             qPrintable(saved.message));
    // The next action connects again; nothing of the failed save was stored.
    PigeonGrid grid;
    const Status loaded = LoadPigeonList(db, 1, grid);
    QVERIFY2(loaded, qPrintable(loaded.message));
    QCOMPARE(grid.cell(1, PigeonGrid::Band), QString("1000000001"));
    QVERIFY(UpdateDatabase(db, 1, *listOf("2", 5)));
    QCOMPARE(bands(db, "pigeons", 1).size(), 5);
}

void TestSeveralPcs::serverStoppedAndStartedAgain()
{
    const QString control = qEnvironmentVariable("PLOMAR_TEST_POSTGRES_CTL");
    if (control.isEmpty())
        QSKIP("the test server cannot be stopped from here (scripts/with-postgres tells how)");
    Database& db = m_club;
    QVERIFY(UpdateDatabase(db, 1, *listOf("1", 3)));
    QCOMPARE(QProcess::execute("sh", {"-c", control + " stop -m fast"}), 0);
    const Status saved = UpdateDatabase(db, 1, *listOf("2", 5));
    QVERIFY(!saved);
    QVERIFY2(!saved.message.trimmed().isEmpty(), "the failure gives the reason");
    QVERIFY(!LoadPigeonList(db, 1, *listOf("9", 1)));
    QCOMPARE(QProcess::execute("sh", {"-c", control + " start"}), 0);
    // The window stays usable: the next action goes through.
    QVERIFY(UpdateDatabase(db, 1, *listOf("2", 5)));
    QCOMPARE(bands(db, "pigeons", 1).size(), 5);
}

QTEST_GUILESS_MAIN(TestSeveralPcs)
#include "tst_severalpcs.moc"
