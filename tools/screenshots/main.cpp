// The README's pictures of the main windows, made from the current build on demo databases:
// screenshots FOLDER (scripts/screenshots runs it under Xvfb).
#include "AntennaButtons.h"
#include "DemoData.h"
#include "FrmLogo.h"
#include "FrmSettings.h"
#include "Frmfancier.h"
#include "Frmlinking.h"
#include "KorvaneDemo.h"
#include "ModPLOMAR.h"
#include "Module1.h"
#include "PigeonGrid.h"
#include "Startup.h"
#include "TransferWindow.h"
#include "Translate.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace
{

bool shoot(QWidget& window, const QString& file, const QSize& size = {})
{
    window.show();
    if (size.isValid())
        window.resize(size);
    else
        window.adjustSize();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const bool saved = window.grab().save(file);
    std::printf("%s %s\n", saved ? "made" : "FAILED", qPrintable(file));
    window.close();
    return saved;
}

} // namespace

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
    QTemporaryDir dir;
    const Status started = StartPlomar(QDir(dir.path()).filePath(QStringLiteral("PLOMAR.db")));
    if (!started || !SeedDemoData(ModPLOMAR::ClubDb)) {
        std::fprintf(stderr, "%s\n", qPrintable(started.message));
        return 1;
    }
    InvalidateTranslations();
    bool all = true;
    {
        FrmLogo menu;
        all = shoot(menu, out.filePath(QStringLiteral("menu.png"))) && all;
    }
    ChosenFancier chosen{1};
    {
        Frmfancier fancier(ModPLOMAR::ClubDb, chosen.id);
        all = shoot(fancier, out.filePath(QStringLiteral("fancier.png"))) && all;
    }
    {
        Frmlinking linking(ModPLOMAR::ClubDb, chosen);
        all = shoot(linking, out.filePath(QStringLiteral("linking.png")), QSize(900, 620)) && all;
    }
    {
        TransferWindow transfer(ModPLOMAR::ClubDb, TransferNames::Plomar(),
                                [](int n) { return Translate(n); });
        transfer.form().LoadFancierList(1);
        all = shoot(transfer, out.filePath(QStringLiteral("transfer.png")), QSize(820, 680)) && all;
    }
    {
        FrmSettings settings;
        all = shoot(settings, out.filePath(QStringLiteral("settings.png"))) && all;
    }
    if (!Module1::StartKorvane(QDir(dir.path()).filePath(QStringLiteral("dvb.db"))) ||
        !SeedKorvaneDemo(Module1::Db))
        return 1;
    {
        TransferWindow korvane(Module1::Db, TransferNames::Korvane(),
                               [](int n) { return Module1::Translate(n); });
        AntennaButtons antenna(korvane);
        // The demo fancier with pigeons comes second in name order.
        for (QPushButton* button : korvane.findChildren<QPushButton*>()) {
            if (button->text() == Module1::Translate(23))
                button->click();
        }
        all = shoot(korvane, out.filePath(QStringLiteral("korvane.png"))) && all;
    }
    return all ? 0 : 1;
}
