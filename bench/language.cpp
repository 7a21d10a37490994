// The clock texts sent to the emulated clock: 200 texts of 20 characters against the pace
// the clock sets on a 9600-baud line: each character, the time it needs to leave the port
// (10 bits), then 10 ms; each text's zero byte, then 100 ms; ESC before and after.
#include "language/LanguageUpload.h"
#include "shell/ClubSchema.h"

#include "shell/Translate.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace
{
struct Quiet : LanguageView {
    void SetProgress(const QString&) override {}
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int length = 20;
    QTemporaryDir dir;
    QString error;
    Database clubDb = ClubSchema::OpenClubDatabase(
        DatabaseLocation::parse(QDir(dir.path()).filePath("bench.db")), &error);
    ScreenTexts texts(clubDb);
    ScreenTexts::Install(&texts);
    Database& db = clubDb;
    if (!db.isOpen())
        return 1;
    db.transaction();
    for (int i = 1; i <= count; ++i)
        db.exec("INSERT INTO language (id, \"default\", other) VALUES (?, 'X', ?)",
                {i, QString("TEXT %1").arg(i).leftJustified(length, QChar('.'))});
    db.commit();

    QProcess emulator;
    emulator.start(CLOCK_EMULATOR_BINARY, {"--clock", "fleety"});
    if (!emulator.waitForStarted() || !emulator.waitForReadyRead(10000))
        return 1;
    qputenv("PLOMAR_COM1", emulator.readLine().trimmed());

    Quiet view;
    const LanguagePace pace;
    QElapsedTimer timer;
    timer.start();
    ClockLink link(ClockLink::Port{1, false});
    const LanguageEnd end = UploadLanguage(db, link, view, pace);
    const double elapsed = timer.nsecsElapsed() / 1e9;
    emulator.terminate();
    emulator.waitForFinished();
    if (end != LanguageEnd::Sent) {
        std::fprintf(stderr, "upload failed\n");
        return 1;
    }
    const double wire = 10.0 / 9600.0 * 1000.0; // ms a byte needs on the line
    const double paced = (double(count) * length * (wire + pace.afterCharMs) +
                          double(count) * (wire + pace.afterTextMs) + 2 * wire + pace.afterCharMs) /
                         1000.0;
    std::printf("clock texts: %d texts of %d characters in %.2f s; the clock's pace is %.2f s, "
                "ratio %.3f (goal 1.00 to 1.05: never faster than the clock)\n",
                count, length, elapsed, paced, elapsed / paced);
    clubDb.close();
    return 0;
}
