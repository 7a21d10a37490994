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

namespace
{
const QString kStatus = "6C 82 50 01 00";

QByteArray replyBytes(int from, int count)
{
    return QByteArray(reinterpret_cast<const char*>(ReplyBuffer.data()) + from, count);
}
} // namespace

class TestClockLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void statusExchange();
    void directFlagFollowsTheClubAntenna();
    void clubAntennaBoxPassesClockPacketsOnlyWhileOpen();
    void longRepliesAtLineSpeed_data();
    void longRepliesAtLineSpeed();
    void strayFrameStartIsLeftBehind();
    void retriesArePaced();
    void hangUpIsReportedAtOnce();
    void busyAnswersAreAskedAgain();
    void unansweredRequestsAreAskedAgain();
    void garbageAndDamagedFramesAreRecoveredFrom();
    void aReplyWithoutItsStatusIsNoAnswer();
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
    BuildAntennaOpen();
    QCOMPARE(CallDriver(0, WaitShort), std::int16_t(0));
    QCOMPARE(ReplyBuffer[0], Byte(0x33));
    BuildStatusRequest();
    QCOMPARE(Exchange(WaitShort), std::int16_t(0));
    BuildAntennaStatus();
    QCOMPARE(Exchange(WaitAntenna), std::int16_t(0));
    QCOMPARE(ReplyBuffer[0], Byte(0x33));
    QCOMPARE(clock.received(true), QStringList({"1: " + kStatus, "0: 6C 00 CA 02 00 00",
                                                "0: " + kStatus, "0: 6C 00 A0 02 00 00"}));
}

void TestClockLink::clubAntennaBoxPassesClockPacketsOnlyWhileOpen()
{
    // The box passes packets for the clock between its open and close commands only, as
    // the hardware does: a conversation that forgets either is caught here.
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    ModPLOMAR::ClubAntenna = true;
    const auto status = [] {
        BuildStatusRequest();
        return Exchange(WaitShort);
    };
    QCOMPARE(status(), std::int16_t(junior::NoAnswer));
    BuildAntennaOpen();
    QCOMPARE(CallDriver(0, WaitShort), std::int16_t(0));
    QCOMPARE(status(), std::int16_t(0));
    BuildAntennaClose();
    QCOMPARE(CallDriver(0, WaitShort), std::int16_t(0));
    QCOMPARE(status(), std::int16_t(junior::NoAnswer));
    QCOMPARE(clock.transcript().filter("NO-ANSWER box closed").size(), 2);
}

void TestClockLink::longRepliesAtLineSpeed_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("text");
    QTest::newRow("9600 baud, a status text of 120 characters") << 9600 << QString(120, 'R');
    QTest::newRow("2400 baud, a short status text") << 2400 << QString("OMNIRA READY");
    QTest::newRow("1200 baud, a status text of 60 characters") << 1200 << QString(60, 'S');
}

void TestClockLink::longRepliesAtLineSpeed()
{
    QFETCH(int, baud);
    QFETCH(QString, text);
    // A reply that takes longer on the line than the status wait: the wait is for its
    // beginning, and a begun reply is read to its end.
    qputenv("PLOMAR_COM1_BAUD", QByteArray::number(baud));
    Emulator clock({"--pace", QString::number(baud), "--status-text", text});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QTimer never; // never ready within 5 s: a failure
    never.setSingleShot(true);
    connect(&never, &QTimer::timeout, [] { ModPLOMAR::Cancelled = true; });
    never.start(5000);
    WaitForClock();
    qunsetenv("PLOMAR_COM1_BAUD");
    QVERIFY(!ModPLOMAR::Cancelled);
    QCOMPARE(ReplyText(), text);
    QCOMPARE(clock.received(), QStringList{kStatus});
}

void TestClockLink::strayFrameStartIsLeftBehind()
{
    // A frame start whose frame never comes would hide the reply behind it; the receiver
    // gives it up when its bytes stop, and finds the reply within the status wait.
    Emulator clock({"--false-start", "1:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    BuildStatusRequest();
    QCOMPARE(Exchange(WaitShort), std::int16_t(0));
    QCOMPARE(ReplyText(), QString("OMNIRA READY"));
    QCOMPARE(clock.transcript().filter("TX-FALSE-START").size(), 1);
}

void TestClockLink::retriesArePaced()
{
    // A clock that stays busy is asked a few times a second, not as fast as it answers.
    Emulator clock({"--busy", "100000:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QTimer::singleShot(1000, [] { ModPLOMAR::Cancelled = true; });
    WaitForClock();
    const int asked = int(clock.received().size());
    QVERIFY2(asked >= 3 && asked <= 1000 / RetryInterval + 2, qPrintable(QString::number(asked)));
}

void TestClockLink::hangUpIsReportedAtOnce()
{
    Emulator clock({"--no-answer", "1:B7"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const QString device = clock.device();
    BuildChipRead();
    QTimer::singleShot(300, [&clock] { clock.pull(); });
    MessageBoxes::reset();
    QCOMPARE(Exchange(WaitChip), std::int16_t(junior::PortUnavailable));
    QVERIFY2(QString::fromLocal8Bit(junior::LastPortError()).contains(device),
             junior::LastPortError());
    QVERIFY(ModPLOMAR::Cancelled); // every loop ends
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains("COM1"));
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains("disconnected"));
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

void TestClockLink::aReplyWithoutItsStatusIsNoAnswer()
{
    // A whole frame that ends before the status byte: the cleared buffer would read status
    // 0, an acknowledgement nobody sent. It counts as damaged and is asked again.
    Emulator clock({"--short-reply", "2"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    BuildStatusRequest();
    QCOMPARE(Exchange(WaitShort), std::int16_t(junior::DamagedFrame));
    QCOMPARE(ReplyLength(), Byte(0));
    // The conversations ask until a reply with its status comes.
    QCOMPARE(ExchangeUntilAccepted(WaitShort), Outcome::Accepted);
    QCOMPARE(ReplyText(), QString("OMNIRA READY"));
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
