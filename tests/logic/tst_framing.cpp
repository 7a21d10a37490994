/*
 * Tests Framing's Crc16, Encode and Reader. Encode turns a Frame (type, flags, sequence number and
 * payload) into bytes that are compared with fixed dumps. Reader collects bytes through append()
 * and hands out one whole frame per next() call. It skips junk, counts damaged frames, and returns
 * nothing while a frame is incomplete. A frame start that never completes keeps inFrame() true
 * until abandonFrame() gives it up.
 */
#include "platform/junior/Framing.h"

#include <QtTest>

using namespace Framing;

namespace
{
// Defaults are sequence 0 and flags 1; the fixed request dump in checksumAndLayout depends on
// both.
Frame request(const QByteArray& payload, std::uint8_t seq = 0, std::uint8_t flags = 1)
{
    Frame f;
    f.type = Request;
    f.flags = flags;
    f.seq = seq;
    f.payload = payload;
    return f;
}
} // namespace

class TestFraming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checksumAndLayout();
    void readsAcrossGarbageAndDamage_data();
    void readsAcrossGarbageAndDamage();
    void waitsForTheWholeFrame();
    void strayFrameStartIsGivenUp();
};

void TestFraming::checksumAndLayout()
{
    // The usual nine-character check input pins down the CRC variant before the frame dumps are
    // compared.
    QCOMPARE(Crc16("123456789", 9), std::uint16_t(0x29B1));
    // The status request of the framing document.
    QCOMPARE(Encode(request(QByteArray::fromHex("6C82500100"))),
             QByteArray::fromHex("A551010000056C825001000F8A"));
    // And the ready reply with the text "OK".
    Frame reply;
    reply.type = Reply;
    reply.payload = QByteArray::fromHex("6C825002004F4B");
    QCOMPARE(Encode(reply), QByteArray::fromHex("A552000000076C825002004F4B0D0D"));
}

void TestFraming::readsAcrossGarbageAndDamage_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("goodFrames");
    QTest::addColumn<int>("damaged");
    QTest::addColumn<QByteArray>("last"); // payload of the last good frame

    const QByteArray a = Encode(request(QByteArray::fromHex("6C82500100"), 1));
    const QByteArray b = Encode(request(QByteArray::fromHex("6C00B7020005"), 2));
    // Flipping one bit in the ninth byte keeps frame a's length but breaks it, so the reader must
    // count it as damaged and still find b.
    QByteArray damaged = a;
    damaged[8] = char(damaged.at(8) ^ 0x01);
    // A start byte followed by a short header-like run must be dropped without being counted as
    // damaged, since that row expects 0 damaged frames.
    QByteArray falseStart = QByteArray::fromHex("A5 52 00 00 FF FF 00");

    const QByteArray pa = QByteArray::fromHex("6C82500100"),
                     pb = QByteArray::fromHex("6C00B7020005");
    QTest::newRow("plain") << a + b << 2 << 0 << pb;
    QTest::newRow("junk before") << QByteArray::fromHex("0011A5A5FE") + a << 1 << 0 << pa;
    QTest::newRow("junk between") << a + QByteArray("noise") + b << 2 << 0 << pb;
    QTest::newRow("false frame start") << falseStart + b << 1 << 0 << pb;
    QTest::newRow("damaged then good") << damaged + b << 1 << 1 << pb;
    // A frame cut after 7 bytes, with b right behind it, counts as one damaged frame, and b is
    // still read.
    QTest::newRow("truncated then good") << a.left(7) + b << 1 << 1 << pb;
}

void TestFraming::readsAcrossGarbageAndDamage()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, goodFrames);
    QFETCH(int, damaged);
    QFETCH(QByteArray, last);
    Reader reader;
    reader.append(stream);
    QList<Frame> frames;
    // next() is empty once no whole frame remains, which ends the loop.
    while (auto f = reader.next())
        frames << *f;
    QCOMPARE(frames.size(), goodFrames);
    QCOMPARE(reader.damagedFrames(), damaged);
    // Every row has at least one good frame, so constLast() always has an element.
    QCOMPARE(frames.constLast().payload, last);
}

void TestFraming::waitsForTheWholeFrame()
{
    // The payload is the 5 given bytes plus 100 'x', 105 in all; sequence 9 and flags 0 must
    // survive the round trip.
    const QByteArray a =
        Encode(request(QByteArray::fromHex("6C82510164") + QByteArray(100, 'x'), 9, 0));
    Reader reader;
    // Fed one byte at a time, the reader must yield nothing until the final byte arrives.
    for (int i = 0; i < a.size() - 1; ++i) {
        reader.append(a.mid(i, 1));
        QVERIFY(!reader.next());
    }
    reader.append(a.right(1));
    const auto frame = reader.next();
    QVERIFY(frame);
    QCOMPARE(frame->seq, std::uint8_t(9));
    QCOMPARE(frame->flags, std::uint8_t(0));
    QCOMPARE(frame->payload.size(), 105);
    QVERIFY(!reader.next());
}

void TestFraming::strayFrameStartIsGivenUp()
{
    // A start byte with a plausible header swallows the good frame behind it until the
    // receiver gives the start up (when the line has gone quiet).
    const QByteArray good = Encode(request(QByteArray::fromHex("6C82500100"), 3));
    Reader reader;
    // The bytes after the stray start are taken as its body, so the good frame behind it is held
    // back.
    reader.append(QByteArray::fromHex("A55200000040") + good);
    QVERIFY(!reader.next());
    QVERIFY(reader.inFrame());
    // Giving up the stray start lets the reader look again from the following bytes and find the
    // good frame with sequence 3.
    reader.abandonFrame();
    const auto frame = reader.next();
    QVERIFY(frame);
    QCOMPARE(frame->seq, std::uint8_t(3));
    QVERIFY(!reader.inFrame());
}

QTEST_APPLESS_MAIN(TestFraming)
#include "tst_framing.moc"
