// PLOMAR, the club program: fanciers, linking at the antenna, clock exchange, texts.
#include "AccessImport.h"
#include "ClockLink.h"
#include "DemoData.h"
#include "FrmLogo.h"
#include "FrmPcSoft.h"
#include "FrmSettings.h"
#include "FrmTaal.h"
#include "Frmfancier.h"
#include "Frmlinking.h"
#include "ImportOffer.h"
#include "MessageBoxUi.h"
#include "ModPLOMAR.h"
#include "Settings.h"
#include "Startup.h"
#include "TransferWindow.h"
#include "Translate.h"
#include "frmstrings.h"

#include "ScreenlessOptions.h"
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
    const Status started = StartPlomar(location);
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.message));
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, QStringLiteral("PLOMAR"), started.message);
        return 1;
    }
    if (parser.isSet(demoOption)) {
        const Status seeded = SeedDemoData(ModPLOMAR::ClubDb);
        if (!seeded)
            std::fprintf(stderr, "The demo fanciers were not added: %s\n",
                         qPrintable(seeded.message));
    }
    InstallDialogMessageBoxes();
    if (offerImport && !parser.isSet(quitOption) &&
        OfferAccessImport(nullptr, ModPLOMAR::ClubDb, olderFile, AccessImport::PlomarTables(),
                          QStringLiteral("fanciers"), QStringLiteral("PLOMAR")))
        InvalidateTranslations();

    // The fancier chosen last: the linking window shows him again, the fancier window opens
    // at him.
    ChosenFancier chosen;
    FrmLogo menu;
    menu.setOpener(FrmLogo::Fancier, [&chosen](QWidget* parent) {
        Frmfancier window(ModPLOMAR::ClubDb, chosen.id, parent);
        window.exec();
    });
    menu.setOpener(FrmLogo::Linking, [&chosen](QWidget* parent) {
        Frmlinking window(ModPLOMAR::ClubDb, chosen, parent);
        window.exec();
    });
    menu.setOpener(FrmLogo::Valdar, [](QWidget* parent) {
        TransferWindow window(
            ModPLOMAR::ClubDb, TransferNames::Plomar(), [](int n) { return Translate(n); }, parent,
            ClockLink::PortOfSettings(ReadSettings(ModPLOMAR::ClubDb)).number);
        window.exec();
    });
    menu.setOpener(FrmLogo::Fleety, [](QWidget* parent) {
        FrmTaal window(ModPLOMAR::ClubDb, parent);
        window.exec();
    });
    menu.setOpener(FrmLogo::PcSoft, [](QWidget* parent) {
        FrmPcSoft window(ModPLOMAR::ClubDb, parent);
        window.exec();
    });
    menu.setOpener(FrmLogo::Strings, [](QWidget* parent) {
        frmstrings window(ModPLOMAR::ClubDb, parent);
        window.exec();
    });
    menu.setFleetyTexts(parser.isSet(fleetyOption));
    menu.setOpener(FrmLogo::Settings, [](QWidget* parent) {
        FrmSettings window(parent);
        window.exec();
    });
    QObject::connect(&menu, &FrmLogo::exitRequested, &app, &QApplication::quit);
    menu.show();
    if (parser.isSet(quitOption))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
