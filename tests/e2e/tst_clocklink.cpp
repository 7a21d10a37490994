// The driver and the packet exchanges against the clock emulator on a pseudo-terminal.
#include "Emulator.h"
#include "linking/ClockLink.h"
#include "platform/MessageBox.h"
#include "platform/junior/Junior.h"

#include <QFile>
#include <QTimer>
#include <QtTest>
#include <memory>

using Byte = ClockLink::Byte;
using Outcome = ClockLink::Outcome;

namespace
{
const QString kStatus = "6C 82 50 01 00";

QByteArray replyBytes(const ClockLink& link, int from, int count)
{
    return QByteArray(reinterpret_cast<const char*>(link.ReplyBuffer.data()) + from, count);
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

private:
    // A fresh link on this port, stopped by m_stop.
    void useLink(ClockLink::Port port)
    {
        m_link = std::make_unique<ClockLink>(port, [this] { return m_stop; });
    }
    ClockLink& link() { return *m_link; }
    bool m_stop = false;
    std::unique_ptr<ClockLink> m_link;
};

void TestClockLink::init()
{
    m_stop = false;
    useLink({1, false});
}

void TestClockLink::cleanup()
{
    junior::CloseAll();
}

void TestClockLink::statusExchange()
{
    QTemporaryDir dir;
    const QString place = dir.filePath("COM1");
    Emulator clock({"--status-text", "OMNIRA 2.1 READY", "--link", place});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QCOMPARE(QString::fromLocal8Bit(qgetenv("PLOMAR_COM1")), place);
    link().WaitForClock();
    QCOMPARE(link().ReplyStatus(), Byte(0));
    QCOMPARE(link().ReplyText(), QString("OMNIRA 2.1 READY"));
    QCOMPARE(clock.received(), QStringList({kStatus}));
}

void TestClockLink::directFlagFollowsTheClubAntenna()
{
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    link().BuildStatusRequest();
    QCOMPARE(link().Exchange(WaitShort), std::int16_t(0));
    useLink({1, true});
    link().BuildAntennaOpen();
    QCOMPARE(link().CallDriver(0, WaitShort), std::int16_t(0));
    QCOMPARE(link().ReplyBuffer[0], Byte(0x33));
    link().BuildStatusRequest();
    QCOMPARE(link().Exchange(WaitShort), std::int16_t(0));
    link().BuildAntennaStatus();
    QCOMPARE(link().Exchange(WaitAntenna), std::int16_t(0));
    QCOMPARE(link().ReplyBuffer[0], Byte(0x33));
    QCOMPARE(clock.received(true), QStringList({"1: " + kStatus, "0: 6C 00 CA 02 00 00",
                                                "0: " + kStatus, "0: 6C 00 A0 02 00 00"}));
}

void TestClockLink::clubAntennaBoxPassesClockPacketsOnlyWhileOpen()
{
    // The box passes packets for the clock between its open and close commands only, as
    // the hardware does: a conversation that forgets either is caught here.
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    useLink({1, true});
    const auto status = [this] {
        link().BuildStatusRequest();
        return link().Exchange(WaitShort);
    };
    QCOMPARE(status(), std::int16_t(junior::NoAnswer));
    link().BuildAntennaOpen();
    QCOMPARE(link().CallDriver(0, WaitShort), std::int16_t(0));
    QCOMPARE(status(), std::int16_t(0));
    link().BuildAntennaClose();
    QCOMPARE(link().CallDriver(0, WaitShort), std::int16_t(0));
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
    connect(&never, &QTimer::timeout, [this] { m_stop = true; });
    never.start(5000);
    link().WaitForClock();
    qunsetenv("PLOMAR_COM1_BAUD");
    QVERIFY(!link().Stopping());
    QCOMPARE(link().ReplyText(), text);
    QCOMPARE(clock.received(), QStringList{kStatus});
}

void TestClockLink::strayFrameStartIsLeftBehind()
{
    // A frame start whose frame never comes would hide the reply behind it; the receiver
    // gives it up when its bytes stop, and finds the reply within the status wait.
    Emulator clock({"--false-start", "1:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    link().BuildStatusRequest();
    QCOMPARE(link().Exchange(WaitShort), std::int16_t(0));
    QCOMPARE(link().ReplyText(), QString("OMNIRA READY"));
    QCOMPARE(clock.transcript().filter("TX-FALSE-START").size(), 1);
}

void TestClockLink::retriesArePaced()
{
    // A clock that stays busy is asked a few times a second, not as fast as it answers.
    Emulator clock({"--busy", "100000:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QTimer::singleShot(1000, [this] { m_stop = true; });
    link().WaitForClock();
    const int asked = int(clock.received().size());
    QVERIFY2(asked >= 3 && asked <= 1000 / RetryInterval + 2, qPrintable(QString::number(asked)));
}

void TestClockLink::hangUpIsReportedAtOnce()
{
    Emulator clock({"--no-answer", "1:B7"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const QString device = clock.device();
    link().BuildChipRead();
    QTimer::singleShot(300, [&clock] { clock.pull(); });
    MessageBoxes::reset();
    QCOMPARE(link().Exchange(WaitChip), std::int16_t(junior::PortUnavailable));
    QVERIFY2(QString::fromLocal8Bit(junior::LastPortError()).contains(device),
             junior::LastPortError());
    QCOMPARE(link().Stopped(), ClockLink::Stop::PortGone); // every loop ends
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains("COM1"));
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains("disconnected"));
}

void TestClockLink::busyAnswersAreAskedAgain()
{
    Emulator clock({"--busy", "3:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    link().WaitForClock();
    QCOMPARE(link().ReplyStatus(), Byte(0));
    QCOMPARE(clock.received(), QStringList(4, kStatus));
}

void TestClockLink::unansweredRequestsAreAskedAgain()
{
    Emulator clock({"--no-answer", "2:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    link().BuildStatusRequest();
    QCOMPARE(link().Exchange(WaitShort), std::int16_t(junior::NoAnswer));
    link().WaitForClock();
    QCOMPARE(link().ReplyStatus(), Byte(0));
    QVERIFY(!link().ReplyText().isEmpty());
    QCOMPARE(clock.received(), QStringList(3, kStatus));
}

void TestClockLink::aReplyWithoutItsStatusIsNoAnswer()
{
    // A whole frame that ends before the status byte: the cleared buffer would read status
    // 0, an acknowledgement nobody sent. It counts as damaged and is asked again.
    Emulator clock({"--short-reply", "2"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    link().BuildStatusRequest();
    QCOMPARE(link().Exchange(WaitShort), std::int16_t(junior::DamagedFrame));
    QCOMPARE(link().ReplyLength(), Byte(0));
    // The conversations ask until a reply with its status comes.
    QCOMPARE(link().ExchangeUntilAccepted(WaitShort), Outcome::Accepted);
    QCOMPARE(link().ReplyText(), QString("OMNIRA READY"));
    QCOMPARE(clock.received(), QStringList(3, kStatus));
}

void TestClockLink::garbageAndDamagedFramesAreRecoveredFrom()
{
    Emulator clock({"--bad-checksum", "1:50", "--garbage", "3"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    link().BuildStatusRequest();
    // The first reply comes with junk before it and a broken checksum.
    QCOMPARE(link().Exchange(WaitShort), std::int16_t(junior::DamagedFrame));
    QCOMPARE(link().ReplyStatus(), Byte(0));
    QCOMPARE(link().ReplyLength(), Byte(0)); // nothing of the damaged reply reached the buffer
    // The next ones have junk before them and arrive whole.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(link().Exchange(WaitShort), std::int16_t(0));
        QCOMPARE(link().ReplyText(), QString("OMNIRA READY"));
    }
    QCOMPARE(clock.transcript().filter("TX-GARBAGE").size(), 3);
}

void TestClockLink::cancelEndsWaitForClockAfterTheAttempt()
{
    Emulator clock({"--busy", "100000:50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QTimer::singleShot(300, [this] { m_stop = true; });
    link().WaitForClock();
    QCOMPARE(link().Stopped(), ClockLink::Stop::ByUser);
    QVERIFY(link().ReplyText().isEmpty()); // never the ready answer with its text
    const int asked = int(clock.received().size());
    QVERIFY(asked >= 1);
    QTest::qWait(300);
    QCOMPARE(int(clock.received().size()), asked);
}

void TestClockLink::cancelCutsALongWaitShort()
{
    Emulator clock({"--no-answer", "1:B7"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    link().BuildChipRead();
    QTimer::singleShot(200, [this] { m_stop = true; });
    QCOMPARE(link().Exchange(WaitChip), std::int16_t(junior::Interrupted));
    // With the flag already up when a call starts (the finish after a Cancel), the request
    // still goes out and its answer is awaited.
    link().BuildFinishRequest();
    QCOMPARE(link().Exchange(WaitShort), std::int16_t(0));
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

    link().BuildChipRead();
    QCOMPARE(link().Exchange(WaitChip), std::int16_t(0));
    QCOMPARE(link().ReplyStatus(), Byte(0));
    QCOMPARE(replyBytes(link(), 7, 5), QByteArray::fromHex("00A1B2C3D4"));
    QCOMPARE(link().Exchange(WaitChip), std::int16_t(0));
    QVERIFY(link().ReplyStatus() != 0); // no chip this time
    QCOMPARE(link().Exchange(WaitChip), std::int16_t(0));
    QCOMPARE(replyBytes(link(), 7, 5), QByteArray::fromHex("00A1B2C3D4"));
    QCOMPARE(link().Exchange(WaitChip), std::int16_t(0));
    QVERIFY(link().ReplyStatus() != 0); // the script has run out

    // A chip typed at the emulator while the antenna waits.
    clock.type("0102030405");
    QCOMPARE(link().Exchange(WaitChip), std::int16_t(0));
    QCOMPARE(replyBytes(link(), 7, 5), QByteArray::fromHex("0102030405"));
}

void TestClockLink::missingDeviceIsReported()
{
    qputenv("PLOMAR_COM2", "/nonexistent/ttyNONE");
    useLink({2, false});
    link().BuildStatusRequest();
    QCOMPARE(link().Exchange(WaitShort), std::int16_t(junior::PortUnavailable));
    QVERIFY2(QString::fromLocal8Bit(junior::LastPortError()).contains("/nonexistent/ttyNONE"),
             junior::LastPortError());
    // Waiting for such a clock ends at once, with one message naming the port.
    useLink({2, false});
    MessageBoxes::reset();
    link().WaitForClock();
    QCOMPARE(link().Stopped(), ClockLink::Stop::PortGone);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains("COM2"));
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains("/nonexistent/ttyNONE"));
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains("Serial devices on this PC"));
    qunsetenv("PLOMAR_COM2");

    // Port numbers outside 1-4 are refused without touching any device.
    std::array<Byte, 129> reply{};
    QCOMPARE(junior::WinOmnira(5, 1, 100, link().CommandBuffer.data(), reply.data()),
             std::int16_t(junior::BadPacket));
}

QTEST_GUILESS_MAIN(TestClockLink)
#include "tst_clocklink.moc"
