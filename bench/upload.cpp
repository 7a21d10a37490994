// Update Clock of 2,000 pigeons to the emulator paced like a real 9600-baud line, against
// the time the bytes themselves need on such a line (10 bits a byte, both ways).
#include "linking/ClockTransfer.h"
#include "platform/junior/Framing.h"
#include "platform/junior/Junior.h"
#include "shell/ClubSchema.h"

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
// A ClockView that drops every status text, so no output is timed.
struct Quiet : ClockView {
    void SetStatus(const QString&) override {}
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The first argument is the number of pigeons, 2000 without it.
    const int pigeons = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    QString error;
    Database clubDb = ClubSchema::OpenClubDatabase(
        DatabaseLocation::parse(QDir(dir.path()).filePath("bench.db")), &error);
    ScreenTexts texts(clubDb);
    ScreenTexts::Install(&texts);
    Database& db = clubDb;
    db.exec("INSERT INTO fanciers (id, licence, name, adress, zip, city) VALUES "
            "(1, '12345678', 'Jan Peeters', 'Dorp 1', '8900', 'Ieper')");
    db.transaction();
    // Pigeon i gets elcode i + 1 in hexadecimal padded to eight digits and band i padded to ten,
    // e.g. i = 9 gives elcode 0000000A and band 0000000009.
    for (int i = 0; i < pigeons; ++i)
        db.exec("INSERT INTO pigeons (fancier, elcode, country, year, band, sex, color) "
                "VALUES (1, ?, 'BE', '25', ?, 'F', 'BLA')",
                {QString("%1").arg(i + 1, 8, 16, QChar('0')).toUpper(),
                 QString("%1").arg(i, 10, 10, QChar('0'))});
    db.commit();

    const QString transcript = QDir(dir.path()).filePath("transcript.txt");
    QProcess emulator;
    // The emulator paces its line to 9600 baud and writes every frame to the transcript read
    // below.
    emulator.start(CLOCK_EMULATOR_BINARY, {"--pace", "9600", "--transcript", transcript});
    // Its first output line, waited for up to 10 s, is the port the clock link opens through
    // PLOMAR_COM1.
    if (!emulator.waitForStarted() || !emulator.waitForReadyRead(10000))
        return 1;
    qputenv("PLOMAR_COM1", emulator.readLine().trimmed());

    Quiet view;
    UploadSettings settings;
    settings.fancierId = 1;
    QElapsedTimer timer;
    timer.start();
    // Port 1 without the club antenna, the port PLOMAR_COM1 was set for above.
    ClockLink link(ClockLink::Port{1, false});
    if (!UpdateClock(db, link, settings, view)) {
        std::fprintf(stderr, "upload failed\n");
        return 1;
    }
    // The measured time covers building the link and the whole UpdateClock conversation, in
    // seconds.
    const double elapsed = timer.nsecsElapsed() / 1e9;
    // Ports are closed and the emulator stopped before the transcript is read.
    junior::CloseAll();
    emulator.terminate();
    emulator.waitForFinished();

    // Every frame on the line, both ways, from the transcript.
    QFile lines(transcript);
    lines.open(QIODevice::ReadOnly);
    qint64 bytes = 0;
    int frames = 0;
    for (const QByteArray& line : lines.readAll().split('\n')) {
        // The event text follows the first "] "; only received frames, whose hex payload follows
        // the flags field, and sent frames count, each decoded and given Framing::Overhead bytes
        // more.
        const QByteArray event = line.mid(line.indexOf("] ") + 2);
        if (!event.startsWith("RX flags=") && !event.startsWith("TX "))
            continue;
        const QByteArray payload =
            event.startsWith("RX") ? event.mid(event.indexOf(' ', 3) + 1) : event.mid(3);
        bytes += QByteArray::fromHex(payload).size() + Framing::Overhead;
        ++frames;
    }
    // Ten bits a byte at 9600 bits a second, e.g. 48,000 bytes need 50 s, the baseline the elapsed
    // time is divided by.
    const double wire = bytes * 10.0 / 9600.0;
    std::printf(
        "upload of %d pigeons at 9600 baud: %.2f s; the %lld bytes of %d frames need %.2f s on "
        "the line; ratio %.3f (goal <= 1.10)\n",
        pigeons, elapsed, bytes, frames, wire, elapsed / wire);
    clubDb.close();
    return 0;
}
