// Several PCs on one PostgreSQL club database: 50 client processes each load, change and
// save the lists of their own fanciers for a number of rounds, with a pause between saves
// as a secretary makes them; afterwards every list must be what its client last saved.
// Reports lost or mixed lists and the 95th-percentile save time against a lone client's.
// Needs PLOMAR_TEST_POSTGRES (bench/run starts a throwaway server with scripts/with-postgres).
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "shell/ClubSchema.h"
#include "shell/Translate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace
{

// 50 clients with 2 fanciers each make 100 fanciers, each list 100 pigeons.
constexpr int kClients = 50;
constexpr int kFanciersEach = 2;
constexpr int kPigeons = 100;

DatabaseLocation server()
{
    return DatabaseLocation::parse(qEnvironmentVariable("PLOMAR_TEST_POSTGRES"));
}

// Sorting first makes the digest independent of row order; it keeps the first 12 hex characters of
// the SHA-1.
QByteArray digestOf(const QStringList& bands)
{
    QStringList sorted = bands;
    sorted.sort();
    return QCryptographicHash::hash(sorted.join(',').toUtf8(), QCryptographicHash::Sha1)
        .toHex()
        .left(12);
}

// One client: its fanciers' lists changed and saved, round after round. Prints each save's
// milliseconds and, at the end, what it last saved for each fancier.
int client(int number, int rounds, int pauseMs)
{
    QString error;
    // Each client process opens its own connection to the server.
    Database clubDb = Database::open(server(), &error);
    if (!clubDb.isOpen()) {
        std::fprintf(stderr, "client %d: %s\n", number, qPrintable(error));
        return 1;
    }
    Translate(68);
    // Seeded from the client number, so clients pause differently from each other yet the same
    // from run to run.
    QRandomGenerator random(quint32(number + 1));
    QMap<int, QByteArray> last;
    for (int round = 0; round < rounds; ++round) {
        for (int f = 0; f < kFanciersEach; ++f) {
            // Client 3 owns fanciers 7 and 8; client 49 owns 99 and 100, the last ids inserted by
            // main.
            const int fancier = number * kFanciersEach + f + 1;
            PigeonGrid grid;
            QByteArray state;
            // The state returned by the load is handed back to the save.
            if (!LoadPigeonList(clubDb, fancier, grid, &state))
                return 1;
            // The change: this round's bands.
            grid.SetRows(kPigeons + 1);
            QStringList bands;
            for (int r = 1; r <= kPigeons; ++r) {
                // Round digit, fancier in four digits and row in five: round 12, fancier 7, row 3
                // gives "2000700003"; lists of nearby rounds differ, so a stale list gives another
                // digest.
                const QString band = QString("%1%2%3")
                                         .arg(round % 10)
                                         .arg(fancier, 4, 10, QChar('0'))
                                         .arg(r, 5, 10, QChar('0'));
                grid.setCell(r, PigeonGrid::Country, "BE");
                grid.setCell(r, PigeonGrid::Year, "25");
                grid.setCell(r, PigeonGrid::Band, band);
                // For example fancier 7, row 3 gives 7003, written "00001B5B".
                grid.setCell(r, PigeonGrid::ElBand,
                             QString("%1").arg(fancier * 1000 + r, 8, 16, QChar('0')).toUpper());
                bands << band;
            }
            // The pause is untimed and falls between pauseMs / 2 and pauseMs / 2 + pauseMs - 1,
            // 200 to 599 ms at the default.
            QThread::msleep(pauseMs / 2 + random.bounded(pauseMs));
            QElapsedTimer timer;
            timer.start();
            const Status saved = UpdateDatabase(clubDb, fancier, grid, SaveRule::LinkedOnly, state);
            const double ms = timer.nsecsElapsed() / 1e6;
            // A failed save is reported and leaves last holding the previous successful digest.
            if (!saved) {
                std::printf("failed %d %s\n", fancier, qPrintable(saved.message.simplified()));
                continue;
            }
            std::printf("save %.3f\n", ms);
            last[fancier] = digestOf(bands);
        }
    }
    // One line per fancier that saved at least once; runClients parses these along with the save
    // and failed lines.
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        std::printf("final %d %s\n", it.key(), it.value().constData());
    return 0;
}

// Save times, final digest per fancier and failed-save count, gathered from all clients of one
// run.
struct Run {
    QList<double> saves;
    QMap<int, QByteArray> finals;
    int failed = 0;
};

Run runClients(const QString& self, int clients, int rounds, int pauseMs)
{
    QList<QProcess*> processes;
    // Every client is started before any is waited on, so they run at the same time.
    for (int c = 0; c < clients; ++c) {
        auto* p = new QProcess;
        p->start(self, {"--client", QString::number(c), QString::number(rounds),
                        QString::number(pauseMs)});
        processes << p;
    }
    Run run;
    for (QProcess* p : processes) {
        p->waitForFinished(600000);
        // Output is read after each process ends; "save", "final" and "failed" lines are counted,
        // and only the first failure is printed.
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.value(0) == "save")
                run.saves << parts.value(1).toDouble();
            else if (parts.value(0) == "final")
                run.finals.insert(parts.value(1).toInt(), parts.value(2));
            else if (parts.value(0) == "failed") {
                if (run.failed++ == 0)
                    std::fprintf(stderr, "first failure: %s\n", line.constData());
            }
        }
        if (p->exitCode() != 0)
            std::fprintf(stderr, "%s", p->readAllStandardError().constData());
        delete p;
    }
    return run;
}

// Index p times the count, capped at the last; for example p = 0.95 of 1,000 values picks index
// 950; an empty list gives 0.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The same program started with --client runs as one client.
    if (args.value(1) == "--client")
        return client(args.value(2).toInt(), args.value(3).toInt(), args.value(4).toInt());
    if (qEnvironmentVariableIsEmpty("PLOMAR_TEST_POSTGRES")) {
        std::printf("several PCs: skipped (no PostgreSQL server; bench/run starts one)\n");
        return 0;
    }
    // Rounds from the first argument (default 10), pause from the second (default 400 ms).
    const int rounds = args.size() > 1 ? args.value(1).toInt() : 10;
    const int pauseMs = args.size() > 2 ? args.value(2).toInt() : 400;
    QString error;
    {
        // Dropping the schema makes each run start empty; the scope closes this connection before
        // the schema is built.
        Database fresh = Database::open(server(), &error);
        fresh.exec("DROP SCHEMA public CASCADE");
        fresh.exec("CREATE SCHEMA public");
    }
    Database db = ClubSchema::OpenClubDatabase(server(), &error);
    if (!db.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (int id = 1; id <= kClients * kFanciersEach; ++id)
        db.exec("INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (?, ?, ?, ?, TRUE)",
                {id, QString("%1").arg(id, 8, 10, QChar('0')), QString("Fancier %1").arg(id),
                 QString("F%1").arg(id)});

    // A lone client first, on the same lists, then all of them together.
    const Run lone = runClients(args.value(0), 1, rounds, pauseMs);
    // The lone run used client 0 only, on fanciers 1 and 2; all clients then run on the same
    // lists.
    const Run all = runClients(args.value(0), kClients, rounds, pauseMs);

    int lost = 0;
    // A fancier counts as lost when no client reported a final for it or its stored bands differ
    // from the last saved digest.
    for (int id = 1; id <= kClients * kFanciersEach; ++id) {
        QSqlQuery q;
        db.select(q, "SELECT band FROM pigeons WHERE fancier = ?", {id});
        QStringList bands;
        while (q.next())
            bands << q.value(0).toString();
        if (!all.finals.contains(id) || digestOf(bands) != all.finals.value(id))
            ++lost;
    }
    // The lone client's median save against the 95th percentile of all saves; a zero lone median
    // prints a ratio of 0.
    const double loneSave = percentile(lone.saves, 0.5);
    const double p95 = percentile(all.saves, 0.95);
    std::printf("several PCs: %d clients x %d rounds x %d fanciers of %d pigeons (pause %d ms): "
                "%lld saves, %d failed, "
                "%d lists lost or mixed; save p95 %.1f ms against a lone client's %.1f ms, ratio "
                "%.2f (goal <= 2)\n",
                kClients, rounds, kFanciersEach, kPigeons, pauseMs, qlonglong(all.saves.size()),
                all.failed, lost, p95, loneSave, loneSave > 0 ? p95 / loneSave : 0.0);
    // The exit status is nonzero if any list was lost or mixed or any save failed.
    return lost == 0 && all.failed == 0 ? 0 : 1;
}
