// Korvane's "Continuous" over 500 unlinked pigeons, the emulated antenna presenting a chip at
// once each time on a line paced like a real 9600-baud one: the time a pigeon takes against
// the time the exchange needs on that line (ESC 3 out, twelve characters and a checksum in).
#include "korvane/AntennaLinking.h"
#include "korvane/KorvaneStart.h"
#include "shell/Translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace
{
// Every callback is empty, so the time measured is the linking and the paced line, with no display
// work in it.
struct Quiet : AntennaView {
    void ShowAntennaLabel(bool) override {}
    void ShowPigeonRow(int) override {}
    void SetStatus(const QString&) override {}
    void ShowLinkedCount() override {}
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The pigeon count comes from the first argument and is 500 when none is given.
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    QTemporaryDir dir;
    Database db;
    if (!KorvaneStart::Open(QDir(dir.path()).filePath("dvb.db"), &db))
        return 1;
    ScreenTexts texts(db, ScreenTexts::Table::Taal);
    QString error;
    // A single fancier row; its id is put on every ring inserted below and later picks the list
    // for the form and the model.
    const int fancier =
        db.insertReturningId("INSERT INTO liefhebber (naam) VALUES ('Karel')", {}, &error).toInt();
    db.transaction();
    // All rings go in under one transaction; each band is the index zero-padded to ten digits, for
    // example 7 gives "0000000007".
    for (int i = 0; i < count; ++i)
        db.exec("INSERT INTO ringen (liefhebber, land, jaar, ring, geslacht, elbadge) VALUES (?, "
                "'BE', '26', ?, ' ', ' ')",
                {fancier, QString("%1").arg(i, 10, 10, QChar('0'))});
    db.commit();
    QFile chips(QDir(dir.path()).filePath("chips.txt"));
    if (!chips.open(QIODevice::WriteOnly))
        return 1;
    // One chip code per line, ten uppercase hex digits stepping by 0x100, for example i = 1 gives
    // 0x1000000100, written "1000000100".
    for (int i = 0; i < count; ++i)
        chips.write(QString("%1\n")
                        .arg(0x1000000000LL + i * 0x100, 10, 16, QChar('0'))
                        .toUpper()
                        .toLatin1());
    chips.close();

    QProcess emulator;
    emulator.start(CLOCK_EMULATOR_BINARY, {"--pace", "9600", "--chips", chips.fileName()});
    // The emulator's first output line is taken as the port name and put in PLOMAR_COM1 before the
    // form and the linking run.
    if (!emulator.waitForStarted() || !emulator.waitForReadyRead(10000))
        return 1;
    qputenv("PLOMAR_COM1", emulator.readLine().trimmed());

    TransferForm form(db, TransferNames::Korvane(), [&texts](int n) { return texts.text(n); });
    form.LoadFancierList(fancier);
    PigeonModel pigeons(form);
    pigeons.Load(fancier);
    Quiet view;
    QElapsedTimer timer;
    timer.start();
    const ContinuousResult result = LinkContinuously(form, pigeons, AntennaRequest{}, view);
    // Only the LinkContinuously call lies inside the timing; setup and loading come before the
    // timer starts.
    const double elapsed = timer.nsecsElapsed() / 1e9;
    emulator.terminate();
    emulator.waitForFinished();
    // The figures are printed only when the run ended as Done and every inserted pigeon was
    // linked.
    if (result.end != AntennaEnd::Done || result.linked != count) {
        std::fprintf(stderr, "linked %d of %d\n", result.linked, count);
        return 1;
    }
    // Fifteen characters of 10 bits each at 9600 baud: 150 / 9600 = 0.0156 s, about 15.6 ms an
    // exchange.
    const double line = (2 + 13) * 10.0 / 9600.0;
    // For example, 9 s over 500 pigeons gives 18 ms a pigeon, a ratio of 18 / 15.6 = 1.15.
    const double perPigeon = elapsed / count;
    std::printf("Continuous over %d pigeons at 9600 baud: %.1f ms a pigeon; the exchange needs "
                "%.1f ms on the line, "
                "ratio %.3f (goal <= 1.20)\n",
                count, perPigeon * 1000, line * 1000, perPigeon / line);
    db.close();
    return 0;
}
