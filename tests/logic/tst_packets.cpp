/*
 * Tests ClockLink's packet builders. Each Build call writes a command into CommandBuffer, and most
 * of them return its length. sent() copies the front of that buffer for comparison with a hex
 * dump. Uploads copy a record that stage() first places in RecordData, after ClearRecordData.
 * Beyond the exact bytes, the tests check that everything after a packet is zero, even after a
 * longer one. They also cover HighByte and LowByte, and how the port and direct flag follow the
 * settings.
 */
#include "linking/ClockLink.h"
#include "shell/Settings.h"

#include <QtTest>

using Byte = ClockLink::Byte;

namespace
{
// Copies the first length bytes of CommandBuffer as chars, so a packet compares directly with a
// QByteArray.
QByteArray sent(const ClockLink& link, int length)
{
    return QByteArray(reinterpret_cast<const char*>(link.CommandBuffer.data()), length);
}

// The data is cleared first so that bytes from a longer earlier record cannot follow the new one.
void stage(ClockLink& link, const QByteArray& record)
{
    link.ClearRecordData();
    for (int i = 0; i < record.size(); ++i)
        link.RecordData[size_t(i)] = Byte(record.at(i));
}
} // namespace

class TestPackets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void builders_data();
    void builders();
    void noStaleBytesAfterALongerPacket();
    void recordNumbers();
    void directFlagFollowsTheClubAntenna();
};

void TestPackets::builders_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("length"); // what the builder returns; -1 for none

    auto hex = [](const char* h) { return QByteArray::fromHex(h); };
    QTest::newRow("status") << 0 << hex("6C82500100") << 5;
    QTest::newRow("finish") << 1 << hex("6C82560100") << 5;
    QTest::newRow("select 2") << 2 << hex("6C82FA0102") << 5;
    QTest::newRow("owner") << 3 << hex("6C82510100") << 5;
    QTest::newRow("fancier 3") << 4 << hex("6C82510103") << 5;
    QTest::newRow("pigeon request") << 5 << hex("6C82520201020000") << -1;
    QTest::newRow("marker upload") << 6 << hex("6C8252080000393939393939") << -1;
    QTest::newRow("block request") << 7 << hex("6C82580B0005303030303030303000") << 15;
    QTest::newRow("language") << 8 << hex("6C82F0020120") << 6;
    QTest::newRow("antenna open") << 9 << hex("6C00CA020000") << 6;
    QTest::newRow("antenna close") << 10 << hex("6C00CB020000") << 6;
    QTest::newRow("antenna status") << 11 << hex("6C00A0020000") << 6;
    QTest::newRow("chip read") << 12 << hex("6C00B7020005") << 6;
}

void TestPackets::builders()
{
    QFETCH(int, which);
    QFETCH(QByteArray, expected);
    QFETCH(int, length);
    ClockLink link({1, false});
    link.CommandBuffer.fill(0xEE); // whatever an earlier packet left
    // Builders whose return value is not taken keep -1, which matches the rows with length -1.
    int returned = -1;
    switch (which) {
    case 0:
        returned = link.BuildStatusRequest();
        break;
    case 1:
        returned = link.BuildFinishRequest();
        break;
    case 2:
        returned = link.BuildSelectCommand(2);
        break;
    case 3:
        returned = link.BuildOwnerRequest();
        break;
    case 4:
        returned = link.BuildFancierRequest(3);
        break;
    case 5:
        link.BuildPigeonRequest(1, 2, 2);
        break;
    case 6:
        // An upload of length 8 carries 8 - 2 = 6 staged bytes after the record number: all six
        // '9's, seen as the trailing 39s in the dump.
        stage(link, "999999");
        link.BuildPigeonUpload(0, 0, 8);
        break;
    case 7:
        returned = link.BuildPigeonBlockRequest(0, 5, "0000", "0000");
        break;
    case 8:
        returned = link.BuildLanguageCommand();
        break;
    case 9:
        returned = link.BuildAntennaOpen();
        break;
    case 10:
        returned = link.BuildAntennaClose();
        break;
    case 11:
        returned = link.BuildAntennaStatus();
        break;
    case 12:
        returned = link.BuildChipRead();
        break;
    }
    QCOMPARE(sent(link, int(expected.size())), expected);
    QCOMPARE(returned, length);
    // The rest of the buffer is zero, however it was filled before.
    for (size_t i = size_t(expected.size()); i < link.CommandBuffer.size(); ++i)
        QCOMPARE(link.CommandBuffer[i], Byte(0));
}

void TestPackets::noStaleBytesAfterALongerPacket()
{
    ClockLink link({1, false});
    QByteArray record(100, 'x');
    stage(link, record);
    // 104 = 4 command bytes + the 100 staged bytes.
    QCOMPARE(link.BuildFancierUpload(), std::int16_t(104));
    QCOMPARE(sent(link, 104), QByteArray::fromHex("6C825164") + record);

    // The short status request must still zero the 99 bytes the fancier upload left after its
    // first 5.
    link.BuildStatusRequest();
    QCOMPARE(sent(link, 5), QByteArray::fromHex("6C82500100"));
    for (size_t i = 5; i < link.CommandBuffer.size(); ++i)
        QCOMPARE(link.CommandBuffer[i], Byte(0));

    // A pigeon record carries length - 2 staged bytes after its number.
    stage(link, QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"));
    // Length 24 takes 22 of the 30 staged characters (A to V), after 6 command bytes: 28 bytes in
    // all, and byte 28 stays zero.
    link.BuildPigeonUpload(0, 7, 24);
    QCOMPARE(sent(link, 28),
             QByteArray::fromHex("6C8252180007") + QByteArray("ABCDEFGHIJKLMNOPQRSTUV"));
    QCOMPARE(link.CommandBuffer[28], Byte(0));
}

void TestPackets::recordNumbers()
{
    // 300 = 1 × 256 + 44; 255 has no high byte, 256 has no low byte, and 32767 gives 127.
    QCOMPARE(HighByte(300), Byte(1));
    QCOMPARE(LowByte(300), Byte(44));
    QCOMPARE(HighByte(255), Byte(0));
    QCOMPARE(LowByte(256), Byte(0));
    QCOMPARE(HighByte(32767), Byte(127));
}

void TestPackets::directFlagFollowsTheClubAntenna()
{
    // The port and the box as the settings hold them: COM3 is port 3.
    SettingsRow row;
    // The setting holds 2 for COM3: the port number is one more than the setting. The club antenna
    // turns the direct flag from 1 to 0 and leaves the port as it is.
    row.com = 2;
    const ClockLink direct(ClockLink::PortOfSettings(row));
    QCOMPARE(direct.DirectFlag(), Byte(1));
    QCOMPARE(direct.PortNumber(), Byte(3));
    row.clubAntenna = true;
    const ClockLink box(ClockLink::PortOfSettings(row));
    QCOMPARE(box.DirectFlag(), Byte(0));
    QCOMPARE(box.PortNumber(), Byte(3));
}

QTEST_APPLESS_MAIN(TestPackets)
#include "tst_packets.moc"
