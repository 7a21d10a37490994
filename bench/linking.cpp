// The pigeon list: loading 5,000 pigeons into the grid, writing them back against one
// autocommitted insert per row, and generating runs of 10,000 and 20,000 bands.
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "shell/ClubSchema.h"
#include "shell/Translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace
{
// Runs the work once and returns the elapsed wall-clock seconds.
double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString error;
    Database clubDb = ClubSchema::OpenClubDatabase(
        DatabaseLocation::parse(QDir(dir.path()).filePath("bench.db")), &error);
    ScreenTexts texts(clubDb);
    ScreenTexts::Install(&texts);
    Database& db = clubDb;
    if (!db.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int pigeons = 5000;
    db.transaction();
    // 5,000 pigeons of fancier 1 in one transaction; for example i = 42 gives band "0000000042"
    // and elcode "0000002A".
    for (int i = 0; i < pigeons; ++i)
        db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, color, elcode, security, "
                "volring) "
                "VALUES (1, 'BE', '25', ?, ' ', 'BLA', ?, '00', '')",
                {QString("%1").arg(i, 10, 10, QChar('0')),
                 QString("%1").arg(i, 8, 16, QChar('0')).toUpper()});
    db.commit();

    PigeonGrid grid;
    // The grid is filled from fancier 1's rows, then written back for fancier 1, each timed on its
    // own.
    const double load = seconds([&] { LoadPigeonList(db, 1, grid); });
    const double update = seconds([&] { UpdateDatabase(db, 1, grid); });
    // The same rows, one insert each in its own transaction, as a table opened for appending would.
    db.exec("DELETE FROM pigeons WHERE fancier = 2");
    const double oneByOne = seconds([&] {
        // Grid rows 1 through Rows() - 2 are inserted; each exec runs outside a transaction and so
        // commits on its own; the last value joins cells 1, 2 and 3.
        for (int i = 1; i < grid.Rows() - 1; ++i)
            db.exec("INSERT INTO pigeons (fancier, country, year, band, color, sex, elcode, "
                    "security, volring) "
                    "VALUES (2, ?, ?, ?, ?, ' ', ?, '00', ?)",
                    {grid.cell(i, 1), grid.cell(i, 2), grid.cell(i, 3), grid.cell(i, 4),
                     grid.cell(i, 6), grid.cell(i, 1) + grid.cell(i, 2) + grid.cell(i, 3)});
    });
    std::printf("load 5,000 pigeons into the grid: %.1f ms\n", load * 1e3);
    std::printf("Update Database of 5,000 rows: %.1f ms; one autocommitted insert a row: %.1f ms; "
                "ratio %.3f\n",
                update * 1e3, oneByOne * 1e3, update / oneByOne);

    // A new grid each call, so no earlier generation's rows are in it.
    auto generate = [&](int count) {
        PigeonGrid fresh;
        return seconds([&] { fresh.GenerateBands("1", QString::number(count)); });
    };
    // Untimed warm-up.
    generate(1000); // warm up
    // A ratio near 2 means generating twice the bands takes twice the time.
    const double ten = generate(10000), twenty = generate(20000);
    std::printf(
        "Generate Bands: 10,000 in %.1f ms, 20,000 in %.1f ms, ratio %.2f (goal close to 2)\n",
        ten * 1e3, twenty * 1e3, twenty / ten);
    clubDb.close();
    return 0;
}
