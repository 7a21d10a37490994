// PLOMAR, the club program: fanciers, linking at the antenna, clock exchange, texts.
#include "language/ui/ClockTextsWindow.h"
#include "language/ui/ScreenTextsWindow.h"
#include "language/ui/StringGenerator.h"
#include "linking/ClockLink.h"
#include "linking/ui/LinkingWindow.h"
#include "platform/ui/MessageBoxUi.h"
#include "records/ui/FancierWindow.h"
#include "shell/AccessImport.h"
#include "shell/DemoData.h"
#include "shell/Settings.h"
#include "shell/Startup.h"
#include "shell/Translate.h"
#include "shell/ui/ImportOffer.h"
#include "shell/ui/MainMenu.h"
#include "shell/ui/SettingsWindow.h"
#include "transfer/ui/TransferWindow.h"

#include "platform/ui/ScreenlessOptions.h"
#include <QApplication>
#include <QCommandLineParser>

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    UseNoScreenFor(argc, argv, {"--help", "-h", "--help-all", "--version", "-v"});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PLOMAR"));
    QApplication::setApplicationVersion(QStringLiteral(PLOMAR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("PLOMAR, the club program of the pigeon-race timing installation."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption databaseOption(
        QStringLiteral("database"),
        QStringLiteral("The club database: an SQLite file (created when missing) or "
                       "postgresql://user:password@host:port/name."),
        QStringLiteral("location"));
    const QCommandLineOption quitOption(QStringLiteral("quit-when-shown"),
                                        QStringLiteral("Leave as soon as the main menu is shown "
                                                       "(start-up measurements)."));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Put a few fanciers with pigeons into a "
                                                       "database that has none yet."));
    const QCommandLineOption fleetyOption(
        QStringLiteral("fleety"),
        QStringLiteral("Offer the clock texts of a Fleety clock (\"Fleety\" in the "
                       "menu) and the string generator."));
    parser.addOption(fleetyOption);
    parser.addOption(databaseOption);
    parser.addOption(quitOption);
    parser.addOption(demoOption);
    parser.process(app);

    const QString location = parser.isSet(databaseOption)
                                 ? parser.value(databaseOption)
                                 : DefaultDatabasePath(QCoreApplication::applicationDirPath());
    // A new database beside the older program's file: it is offered once the program runs.
    const QString olderFile =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("PLOMAR.mdb"));
    const bool offerImport = !parser.isSet(databaseOption) && !QFileInfo::exists(location) &&
                             QFileInfo::exists(olderFile);
    Database clubDb; // open from start-up to the end of the program
    const Status started = StartPlomar(location, &clubDb);
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.message));
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, QStringLiteral("PLOMAR"), started.message);
        return 1;
    }
    if (parser.isSet(demoOption)) {
        const Status seeded = SeedDemoData(clubDb);
        if (!seeded)
            std::fprintf(stderr, "The demo fanciers were not added: %s\n",
                         qPrintable(seeded.message));
    }
    // The screen texts of the club database, for every window.
    ScreenTexts texts(clubDb);
    ScreenTexts::Install(&texts);
    InstallDialogMessageBoxes();
    if (offerImport && !parser.isSet(quitOption) &&
        OfferAccessImport(nullptr, clubDb, olderFile, AccessImport::PlomarTables(),
                          QStringLiteral("fanciers"), QStringLiteral("PLOMAR")))
        InvalidateTranslations();

    // The fancier chosen last: the linking window shows him again, the fancier window opens
    // at him.
    ChosenFancier chosen;
    MainMenu menu;
    menu.setOpener(MainMenu::Fancier, [&clubDb, &chosen](QWidget* parent) {
        FancierWindow window(clubDb, chosen.id, parent);
        window.exec();
    });
    menu.setOpener(MainMenu::Linking, [&clubDb, &chosen](QWidget* parent) {
        LinkingWindow window(clubDb, chosen, parent);
        window.exec();
    });
    menu.setOpener(MainMenu::Valdar, [&clubDb](QWidget* parent) {
        TransferWindow window(
            clubDb, TransferNames::Plomar(), [](int n) { return Translate(n); }, parent,
            ClockLink::PortOfSettings(ReadSettings(clubDb)).number);
        window.exec();
    });
    menu.setOpener(MainMenu::Fleety, [&clubDb](QWidget* parent) {
        ClockTextsWindow window(clubDb, parent);
        window.exec();
    });
    menu.setOpener(MainMenu::PcSoft, [&clubDb](QWidget* parent) {
        ScreenTextsWindow window(clubDb, parent);
        window.exec();
    });
    menu.setOpener(MainMenu::Strings, [&clubDb](QWidget* parent) {
        StringGenerator window(clubDb, parent);
        window.exec();
    });
    menu.setFleetyTexts(parser.isSet(fleetyOption));
    menu.setOpener(MainMenu::Settings, [&clubDb](QWidget* parent) {
        SettingsWindow window(clubDb, parent);
        window.exec();
    });
    QObject::connect(&menu, &MainMenu::exitRequested, &app, &QApplication::quit);
    menu.show();
    if (parser.isSet(quitOption))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
