// The README's pictures of the main windows, made from the current build on demo databases:
// screenshots FOLDER (scripts/screenshots runs it under Xvfb).
#include "korvane/KorvaneDemo.h"
#include "korvane/KorvaneStart.h"
#include "korvane/ui/AntennaButtons.h"
#include "linking/PigeonGrid.h"
#include "linking/ui/LinkingWindow.h"
#include "records/ui/FancierWindow.h"
#include "shell/DemoData.h"
#include "shell/Startup.h"
#include "shell/Translate.h"
#include "shell/ui/MainMenu.h"
#include "shell/ui/SettingsWindow.h"
#include "transfer/ui/TransferWindow.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace
{

// Shows the window, sets it to the given size or, when size is the default invalid QSize, to its
// own preferred size, then grabs it to a file, prints "made" or "FAILED" with the path, closes it
// and returns whether the save worked.
bool shoot(QWidget& window, const QString& file, const QSize& size = {})
{
    window.show();
    if (size.isValid())
        window.resize(size);
    else
        window.adjustSize();
    // Running the event loop several times lets pending layout and paint events run before the
    // grab.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const bool saved = window.grab().save(file);
    std::printf("%s %s\n", saved ? "made" : "FAILED", qPrintable(file));
    window.close();
    return saved;
}

} // namespace

// Exit code 2 means no output folder was given, 1 means setup failed or any picture was not saved,
// and 0 means every picture was saved.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PLOMAR"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshots FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    // The demo databases live in this temporary folder, which QTemporaryDir deletes when main
    // returns.
    QTemporaryDir dir;
    Database clubDb;
    const Status started =
        StartPlomar(QDir(dir.path()).filePath(QStringLiteral("PLOMAR.db")), &clubDb);
    // A failure either to start or to seed the demo data ends the program with code 1 before any
    // picture is made.
    if (!started || !SeedDemoData(clubDb)) {
        std::fprintf(stderr, "%s\n", qPrintable(started.message));
        return 1;
    }
    ScreenTexts texts(clubDb);
    ScreenTexts::Install(&texts);
    bool all = true;
    {
        MainMenu menu;
        // shoot comes before && so every picture is still attempted after an earlier failure; the
        // braces destroy each window before the next is built.
        all = shoot(menu, out.filePath(QStringLiteral("menu.png"))) && all;
    }
    // The fancier and linking windows both use fancier 1.
    ChosenFancier chosen{1};
    {
        FancierWindow fancier(clubDb, chosen.id);
        all = shoot(fancier, out.filePath(QStringLiteral("fancier.png"))) && all;
    }
    {
        LinkingWindow linking(clubDb, chosen);
        all = shoot(linking, out.filePath(QStringLiteral("linking.png")), QSize(900, 620)) && all;
    }
    {
        TransferWindow transfer(clubDb, TransferNames::Plomar(),
                                [](int n) { return Translate(n); });
        transfer.form().LoadFancierList(1);
        all = shoot(transfer, out.filePath(QStringLiteral("transfer.png")), QSize(820, 680)) && all;
    }
    {
        SettingsWindow settings(clubDb);
        all = shoot(settings, out.filePath(QStringLiteral("settings.png"))) && all;
    }
    Database korvaneDb;
    // This failure returns 1 silently, after the club pictures have already been written.
    if (!KorvaneStart::Open(QDir(dir.path()).filePath(QStringLiteral("dvb.db")), &korvaneDb) ||
        !SeedKorvaneDemo(korvaneDb))
        return 1;
    ScreenTexts korvaneTexts(korvaneDb, ScreenTexts::Table::Taal);
    {
        TransferWindow korvane(korvaneDb, TransferNames::Korvane(),
                               [&korvaneTexts](int n) { return korvaneTexts.text(n); });
        AntennaButtons antenna(korvane);
        // The demo fancier with pigeons comes second in name order.
        for (QPushButton* button : korvane.findChildren<QPushButton*>()) {
            // Clicks every button whose label equals Korvane text 23, so the picture shows that
            // fancier selected.
            if (button->text() == korvaneTexts.text(23))
                button->click();
        }
        all = shoot(korvane, out.filePath(QStringLiteral("korvane.png"))) && all;
    }
    return all ? 0 : 1;
}
