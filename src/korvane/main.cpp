// Korvane, the stand-alone transfer program: fanciers, pigeons, badges and combines to and
// from the Valdar clock, and chips linked at its antenna.
#include "korvane/KorvaneDemo.h"
#include "korvane/KorvaneStart.h"
#include "korvane/KorvaneTexts.h"
#include "korvane/ui/AntennaButtons.h"
#include "platform/GuardedAccessFile.h"
#include "platform/ui/MessageBoxUi.h"
#include "shell/AccessImport.h"
#include "shell/Backups.h"
#include "shell/ScreenLanguages.h"
#include "shell/Startup.h"
#include "shell/Translate.h"
#include "shell/ui/ImportOffer.h"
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
    UseNoScreenFor(argc, argv,
                   {"--help", "-h", "--help-all", "--version", "-v", "--language", "--backup",
                    "--backups", "--restore", "--import"});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setApplicationVersion(QStringLiteral(PLOMAR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Korvane: fanciers, pigeons and combines to and from the Valdar "
                       "clock, and chips linked at its antenna."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption databaseOption(
        QStringLiteral("database"),
        QStringLiteral("Korvane's database: an SQLite file (created when missing) "
                       "or postgresql://user:password@host:port/name."),
        QStringLiteral("location"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("The serial port of the clock: 1 to 4 for COM1 to COM4 "
                       "(PLOMAR_COM<n> names its device)."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption demoOption(
        QStringLiteral("demo"),
        QStringLiteral("Put two fanciers with pigeons into a database that has none yet."));
    const QCommandLineOption quitOption(
        QStringLiteral("quit-when-shown"),
        QStringLiteral("Leave as soon as the window is shown (start-up measurements)."));
    const QCommandLineOption backupOption(
        QStringLiteral("backup"),
        QStringLiteral("Copy the whole database into this file, and leave."),
        QStringLiteral("file"));
    const QCommandLineOption restoreOption(
        QStringLiteral("restore"),
        QStringLiteral("Put the database back as this copy holds it (the database as it "
                       "stood is copied first), and leave."),
        QStringLiteral("file"));
    const QCommandLineOption backupsOption(
        QStringLiteral("backups"),
        QStringLiteral("List the automatic copies (made before every receive and "
                       "restore), newest first, and leave."));
    const QCommandLineOption importOption(
        QStringLiteral("import"),
        QStringLiteral("Fill the database (a new one) from the older program's Access "
                       "file dvb.mdb, and leave."),
        QStringLiteral("file"));
    const QCommandLineOption languageOption(
        QStringLiteral("language"),
        QStringLiteral("Show the screen texts in en, nl, fr or de from now on (texts "
                       "the club changed itself stay, unless --overwrite), and leave."),
        QStringLiteral("code"));
    const QCommandLineOption overwriteOption(
        QStringLiteral("overwrite"),
        QStringLiteral("With --language: also over the texts the club changed."));
    parser.addOptions({databaseOption, portOption, demoOption, quitOption, backupOption,
                       restoreOption, backupsOption, importOption, languageOption,
                       overwriteOption});
    parser.process(app);

    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    if (!portOk || port < 1 || port > 4) {
        std::fprintf(stderr, "korvane: --port takes 1 to 4.\n");
        return 2;
    }
    const QString location =
        parser.isSet(databaseOption)
            ? parser.value(databaseOption)
            : DefaultDatabasePath(QCoreApplication::applicationDirPath(), QStringLiteral("dvb.db"));
    // A new database beside the older program's file: it is offered once the program runs.
    const QString olderFile =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dvb.mdb"));
    const bool offerImport = !parser.isSet(databaseOption) && !QFileInfo::exists(location) &&
                             QFileInfo::exists(olderFile);
    Database db; // open from start-up to the end of the program
    const Status started = KorvaneStart::Open(location, &db);
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.message));
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, QStringLiteral("Korvane"), started.message);
        return 1;
    }
    // The copies are made and put back without a window.
    if (parser.isSet(backupOption) || parser.isSet(restoreOption) || parser.isSet(backupsOption) ||
        parser.isSet(importOption) || parser.isSet(languageOption)) {
        Status done = Status::success();
        if (parser.isSet(languageOption)) {
            ScreenLanguages::LoadReport report;
            done = ScreenLanguages::Load(db, ScreenLanguages::Program::Korvane,
                                         KorvaneScreenTexts(), parser.value(languageOption),
                                         parser.isSet(overwriteOption), &report);
            if (done)
                std::printf("%s\n", qPrintable(report.summary()));
        } else if (parser.isSet(importOption)) {
            QString error;
            auto access = GuardedAccessFile::open(parser.value(importOption), &error);
            AccessImport::Report report;
            done = access ? AccessImport::Import(*access, db, AccessImport::KorvaneTables(),
                                                 QStringLiteral("liefhebber"), &report)
                          : Status::failure(error);
            if (done)
                std::printf("%s\n", qPrintable(report.summary()));
        } else if (parser.isSet(backupOption))
            done = Backups::BackupTo(db, parser.value(backupOption));
        else if (parser.isSet(restoreOption))
            done =
                Backups::RestoreFrom(db, parser.value(restoreOption), QStringLiteral("liefhebber"));
        else
            for (const QString& f : Backups::AutomaticBackupFiles(db))
                std::printf("%s\n", qPrintable(f));
        if (!done)
            std::fprintf(stderr, "%s\n", qPrintable(done.message));
        return done ? 0 : 1;
    }
    if (parser.isSet(demoOption)) {
        const Status seeded = SeedKorvaneDemo(db);
        if (!seeded)
            std::fprintf(stderr, "The demo fanciers were not added: %s\n",
                         qPrintable(seeded.message));
    }
    ScreenTexts texts(db, ScreenTexts::Table::Taal);
    InstallDialogMessageBoxes();
    if (offerImport && !parser.isSet(quitOption) &&
        OfferAccessImport(nullptr, db, olderFile, AccessImport::KorvaneTables(),
                          QStringLiteral("liefhebber"), QStringLiteral("Korvane")))
        texts.forget();

    TransferWindow window(
        db, TransferNames::Korvane(), [&texts](int n) { return texts.text(n); }, nullptr, port);
    KorvaneStart::StartEntries(window.form());
    AntennaButtons antenna(window);
    QObject::connect(&window, &QDialog::finished, &app, &QApplication::quit);
    window.show();
    if (parser.isSet(quitOption))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
