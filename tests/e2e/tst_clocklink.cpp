// The driver and the packet exchanges against the clock emulator on a pseudo-terminal.
#include "Emulator.h"
#include "Junior.h"
#include "MessageBox.h"
#include "ModOmnira.h"
#include "ModPLOMAR.h"

#include <QFile>
#include <QTimer>
#include <QtTest>

using namespace ModOmnira;

namespace {
const QString kStatus = "6C 82 50 01 00";

QByteArray replyBytes(int from, int count)
{
    return QByteArray(reinterpret_cast<const char*>(ReplyBuffer.data()) + from, count);
}
} // namespace

class TestClockLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void statusExchange();
    void directFlagFollowsTheClubAntenna();
    void busyAnswersAreAskedAgain();
    void unansweredRequestsAreAskedAgain();
    void garbageAndDamagedFramesAreRecoveredFrom();
    void cancelEndsWaitForClockAfterTheAttempt();
    void cancelCutsALongWaitShort();
    void chipReadAtTheAntenna();
    void missingDeviceIsReported();
};

void TestClockLink::init()
{
    ModPLOMAR::ComPortIndex = 0;
    ModPLOMAR::ClubAntenna = false;
    ModPLOMAR::Cancelled = false;
}

void TestClockLink::cleanup()
{
    junior::CloseAll();
}

void TestClockLink::statusExchange()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("COM1");
    Emulator clock({"--status-text", "OMNIRA 2.1 READY", "--link", link});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QCOMPARE(QString::fromLocal8Bit(qgetenv("PLOMAR_COM1")), link);
    WaitForClock();
    QCOMPARE(ReplyStatus(), Byte(0));
    QCOMPARE(ReplyText(), QString("OMNIRA 2.1 READY"));
    QCOMPARE(clock.received(), QStringList({kStatus}));
}

void TestClockLink::directFlagFollowsTheClubAntenna()
{
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    BuildStatusRequest();
    QCOMPARE(Exchange(WaitShort), std::int16_t(0));
    ModPLOMAR::ClubAntenna = true;
    QCOMPARE(Exchange(WaitShort), std::int16_t(0));
    BuildAntennaOpen();
    QCOMPARE(CallDriver(0, WaitShort), std::int16_t(0));
    QCOMPARE(ReplyBuffer[0], Byte(0x33));
    BuildAntennaStatus();
    QCOMPARE(Exchange(WaitAntenna), std::int16_t(0));
    QCOMPARE(ReplyBuffer[0], Byte(0x33));
    QCOMPARE(clock.received(true), QStringList({"1: " + kStatus, "0: " + kStatus,
                                                "0: 6C 00 CA 02 00 00", "0: 6C 00 A0 02 00 00"}));
}

void TestClockLink::busyAnswersAreAskedAgain()
{
    Emulator clock({"--busy", "3:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    WaitForClock();
    QCOMPARE(ReplyStatus(), Byte(0));
    QCOMPARE(clock.received(), QStringList(4, kStatus));
}

void TestClockLink::unansweredRequestsAreAskedAgain()
{
    Emulator clock({"--no-answer", "2:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    BuildStatusRequest();
    QCOMPARE(Exchange(WaitShort), std::int16_t(junior::NoAnswer));
    WaitForClock();
    QCOMPARE(ReplyStatus(), Byte(0));
    QVERIFY(!ReplyText().isEmpty());
    QCOMPARE(clock.received(), QStringList(3, kStatus));
}

void TestClockLink::garbageAndDamagedFramesAreRecoveredFrom()
{
    Emulator clock({"--bad-checksum", "1:50", "--garbage", "3"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    BuildStatusRequest();
    // The first reply comes with junk before it and a broken checksum.
    QCOMPARE(Exchange(WaitShort), std::int16_t(junior::DamagedFrame));
    QCOMPARE(ReplyStatus(), Byte(0));
    QCOMPARE(ReplyLength(), Byte(0)); // nothing of the damaged reply reached the buffer
    // The next ones have junk before them and arrive whole.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Exchange(WaitShort), std::int16_t(0));
        QCOMPARE(ReplyText(), QString("OMNIRA READY"));
    }
    QCOMPARE(clock.transcript().filter("TX-GARBAGE").size(), 3);
}

void TestClockLink::cancelEndsWaitForClockAfterTheAttempt()
{
    Emulator clock({"--busy", "100000:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QTimer::singleShot(300, [] { ModPLOMAR::Cancelled = true; });
    WaitForClock();
    QVERIFY(ModPLOMAR::Cancelled);
    QVERIFY(ReplyText().isEmpty()); // never the ready answer with its text
    const int asked = int(clock.received().size());
    QVERIFY(asked >= 1);
    QTest::qWait(300);
    QCOMPARE(int(clock.received().size()), asked);
}

void TestClockLink::cancelCutsALongWaitShort()
{
    Emulator clock({"--no-answer", "1:B7"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    BuildChipRead();
    QTimer::singleShot(200, [] { ModPLOMAR::Cancelled = true; });
    QCOMPARE(Exchange(WaitChip), std::int16_t(junior::Interrupted));
    // With the flag already up when a call starts (the finish after a Cancel), the request
    // still goes out and its answer is awaited.
    BuildFinishRequest();
    QCOMPARE(Exchange(WaitShort), std::int16_t(0));
    QCOMPARE(clock.received(), QStringList({"6C 00 B7 02 00 05", "6C 82 56 01 00"}));
}

void TestClockLink::chipReadAtTheAntenna()
{
    QTemporaryDir dir;
    QFile chips(dir.filePath("chips.txt"));
    QVERIFY(chips.open(QIODevice::WriteOnly));
    chips.write("# two chips, the second held again\n00A1B2C3D4\nnone\nsame\n");
    chips.close();
    Emulator clock({"--chips", chips.fileName(), "--chip-wait", "50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));

    BuildChipRead();
    QCOMPARE(Exchange(WaitChip), std::int16_t(0));
    QCOMPARE(ReplyStatus(), Byte(0));
    QCOMPARE(replyBytes(7, 5), QByteArray::fromHex("00A1B2C3D4"));
    QCOMPARE(Exchange(WaitChip), std::int16_t(0));
    QVERIFY(ReplyStatus() != 0); // no chip this time
    QCOMPARE(Exchange(WaitChip), std::int16_t(0));
    QCOMPARE(replyBytes(7, 5), QByteArray::fromHex("00A1B2C3D4"));
    QCOMPARE(Exchange(WaitChip), std::int16_t(0));
    QVERIFY(ReplyStatus() != 0); // the script has run out

    // A chip typed at the emulator while the antenna waits.
    clock.type("0102030405");
    QCOMPARE(Exchange(WaitChip), std::int16_t(0));
    QCOMPARE(replyBytes(7, 5), QByteArray::fromHex("0102030405"));
}

void TestClockLink::missingDeviceIsReported()
{
    qputenv("PLOMAR_COM2", "/nonexistent/ttyNONE");
    ModPLOMAR::ComPortIndex = 1;
    BuildStatusRequest();
    QCOMPARE(Exchange(WaitShort), std::int16_t(junior::PortUnavailable));
    QVERIFY2(QString::fromLocal8Bit(junior::LastPortError()).contains("/nonexistent/ttyNONE"),
             junior::LastPortError());
    // Waiting for such a clock ends at once, with one message naming the port.
    ModPLOMAR::Cancelled = false;
    MessageBoxes::reset();
    WaitForClock();
    QVERIFY(ModPLOMAR::Cancelled);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains("COM2"));
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains("/nonexistent/ttyNONE"));
    ModPLOMAR::ComPortIndex = 0;
    qunsetenv("PLOMAR_COM2");

    // Port numbers outside 1-4 are refused without touching any device.
    std::array<Byte, 129> reply{};
    QCOMPARE(junior::WinOmnira(5, 1, 100, CommandBuffer.data(), reply.data()),
             std::int16_t(junior::BadPacket));
}

QTEST_GUILESS_MAIN(TestClockLink)
#include "tst_clocklink.moc"
