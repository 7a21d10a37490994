// The transfer window opened on a fancier with 5,000 pigeons among 500 fanciers, then a
// move to the next fancier and back, and one pigeon changed in the grid.
#include "shell/ClubSchema.h"
#include "shell/Translate.h"
#include "transfer/ui/TransferWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace
{
// Wall time of work in milliseconds: QElapsedTimer's nanosecond count divided by a million.
double ms(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char* argv[])
{
    // The offscreen platform is chosen only when the caller set none, so the benchmark can also
    // run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QString error;
    Database clubDb = ClubSchema::OpenClubDatabase(
        DatabaseLocation::parse(QDir(dir.path()).filePath("bench.db")), &error);
    // Installed before Translate is called below and before the window is built.
    ScreenTexts texts(clubDb);
    ScreenTexts::Install(&texts);
    Database& db = clubDb;
    // An unopened database ends the run with the message OpenClubDatabase gave.
    if (!db.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // One transaction around the 5,500 inserts, so they are committed once instead of row by row.
    db.transaction();
    // Fanciers 1 to 500 with zero-padded licences and names, e.g. fancier 7 gets licence 00000007
    // and name Fancier 007.
    for (int f = 1; f <= 500; ++f)
        db.exec("INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (?, ?, ?, ?, 1)",
                {f, QString("%1").arg(f, 8, 10, QChar('0')),
                 QString("Fancier %1").arg(f, 3, 10, QChar('0')),
                 QString("FANCIER%1").arg(f, 3, 10, QChar('0'))});
    // Bands are the counter padded to ten digits and elcodes its hexadecimal form padded to eight,
    // e.g. pigeon 255 gets band 0000000255 and elcode 000000FF.
    for (int i = 0; i < 5000; ++i) // all of the first fancier's, the one the window opens on
        db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, color, elcode, security, "
                "volring) "
                "VALUES (1, 'BE', '25', ?, ' ', 'BLA', ?, '00', '')",
                {QString("%1").arg(i, 10, 10, QChar('0')),
                 QString("%1").arg(i, 8, 16, QChar('0')).toUpper()});
    db.commit();
    Translate(1); // the screen texts are read once per run, as in the program

    std::unique_ptr<TransferWindow> window;
    // The opening time covers building the window, showing it and one pass over the pending
    // events.
    const double open = ms([&] {
        window = std::make_unique<TransferWindow>(db, TransferNames::Plomar(),
                                                  [](int n) { return Translate(n); });
        window->show();
        QApplication::processEvents();
    });
    // The buttons and the grid are found by object name; the browse time covers moving to the next
    // fancier and back.
    auto* next = window->findChild<QPushButton*>("Command1_1");
    auto* previous = window->findChild<QPushButton*>("Command1_0");
    const double browse = ms([&] {
        next->click();
        previous->click();
        QApplication::processEvents();
    });
    auto* grid = window->findChild<QTableView*>("DBGrid2");
    const double edit = ms([&] {
        // Row 2500, column 4 of the grid's model gets a new value; the time includes one pass over
        // the events pending after it.
        grid->model()->setData(grid->model()->index(2500, 4), "ABCDEF01");
        QApplication::processEvents();
    });
    std::printf("transfer window on 5,000 pigeons of 500 fanciers: opened in %.1f ms (goal < 100), "
                "next and back in %.1f ms, one pigeon changed in %.1f ms\n",
                open, browse, edit);
    // The window goes before the database it was built on is closed.
    window.reset();
    clubDb.close();
    return 0;
}
