// "From PC To Clock" of 2,000 pigeons to the emulated Valdar clock paced like a real
// 9600-baud line, against the time its bytes need on that line plus the pause after the
// fancier record.
#include "platform/MessageBox.h"
#include "shell/ClubSchema.h"
#include "shell/Translate.h"
#include "transfer/ValdarRecords.h"
#include "transfer/ValdarTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace
{
struct Quiet : TransferView {
    void SetStatus(const QString&) override {}
    void SetProgress(int) override {}
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    QString error;
    Database clubDb = ClubSchema::OpenClubDatabase(
        DatabaseLocation::parse(QDir(dir.path()).filePath("bench.db")), &error);
    ScreenTexts texts(clubDb);
    ScreenTexts::Install(&texts);
    Database& db = clubDb;
    if (!db.isOpen())
        return 1;
    db.exec("INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (1, '12345678', 'Jan "
            "Peeters', 'JANPEETERS', 1)");
    db.transaction();
    for (int i = 0; i < count; ++i)
        db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES (1, 'BE', "
                "'25', ?, ' ', ?)",
                {QString("%1").arg(i, 10, 10, QChar('0')),
                 QString("%1").arg(i, 8, 16, QChar('0')).toUpper()});
    db.commit();
    db.exec("UPDATE badges SET badge = id * 11"); // the club's five badges

    QProcess emulator;
    emulator.start(CLOCK_EMULATOR_BINARY, {"--pace", "9600"});
    if (!emulator.waitForStarted() || !emulator.waitForReadyRead(10000))
        return 1;
    qputenv("PLOMAR_COM1", emulator.readLine().trimmed());

    TransferForm form(db, TransferNames::Plomar(), [](int n) { return Translate(n); });
    form.LoadFancierList(1);
    SendRequest request;
    Quiet view;
    // More than 999 pigeons: the wrong count the clock is told is asked about first.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QElapsedTimer timer;
    timer.start();
    const TransferEnd end = SendToClock(form, request, view);
    const double elapsed = timer.nsecsElapsed() / 1e9;
    emulator.terminate();
    emulator.waitForFinished();
    if (end != TransferEnd::Done) {
        std::fprintf(stderr, "transfer failed\n");
        return 1;
    }
    // The bytes both ways: commands, records with their checksums, a "J" CR for each.
    using namespace ValdarRecords;
    qint64 bytes = 2 + AppendChecksum(FancierRecord("12345678", "Jan Peeters")).size() + 2 +
                   CountRecord(count).size();
    int answers = 4;
    for (int i = 0; i < count; ++i)
        bytes += AppendChecksum(
                     PigeonRecord("BE", 0, "25", QString("%1").arg(i, 10, 10, QChar('0')), " ",
                                  QString("%1").arg(i, 8, 16, QChar('0')).toUpper(), "F"))
                     .size();
    answers += count;
    bytes += 2 + AppendChecksum(BadgeCountRecord(5)).size() +
             5 * AppendChecksum(BadgeRecord(QVariant())).size();
    answers += 2 + 5;
    bytes += 2 * answers;
    const double wire = bytes * 10.0 / 9600.0 + request.pauseMs / 1000.0;
    std::printf("Valdar send of %d pigeons at 9600 baud: %.2f s; its %lld bytes both ways and the "
                "pause need "
                "%.2f s, ratio %.3f (goal <= 1.10)\n",
                count, elapsed, bytes, wire, elapsed / wire);
    clubDb.close();
    return 0;
}
