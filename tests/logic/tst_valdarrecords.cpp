// The records of the Valdar clock's dialogue, byte for byte.
#include "transfer/ValdarRecords.h"

#include <QtTest>

using namespace ValdarRecords;

namespace
{
// The record as it must go out: text, CR, and the checksum character.
QByteArray checked(const QByteArray& text)
{
    QByteArray r = text + '\r';
    int sum = 0;
    for (const char c : r)
        sum += static_cast<unsigned char>(c);
    return r + char(sum & 0xFF);
}
} // namespace

class TestValdarRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checksum();
    void records_data();
    void records();
};

void TestValdarRecords::checksum()
{
    // "AB" CR: 65 + 66 + 13 = 144.
    QCOMPARE(AppendChecksum("AB\r"), QByteArray("AB\r\x90"));
    // Above 255 only the low byte counts: 20 times "z" (122) and CR = 2453 = 0x995.
    QCOMPARE(AppendChecksum(QByteArray(20, 'z') + '\r').right(1), QByteArray("\x95"));
}

void TestValdarRecords::records_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("fancier: licence of five, name of 25 cut to 20")
        << AppendChecksum(FancierRecord("12345", "Jan Peeters-Vandamme Senior"))
        << checked("123450000000Jan Peeters-Vandamme");
    QTest::newRow("combine: twelve zeros and its name")
        << AppendChecksum(CombineRecord("De Vliegers"))
        << checked("000000000000De Vliegers         ");
    // Twelve "0" mark a combine: a fancier without a licence is sent with twelve blanks.
    QTest::newRow("fancier without a licence: twelve blanks")
        << AppendChecksum(FancierRecord("", "Jan Smet"))
        << checked("            Jan Smet            ");
    QTest::newRow("names: the places taken in order, padded to 60")
        << AppendChecksum(NamesRecord({4, 7, 0}, {"Aerts", "Claes", "ignored"}))
        << checked("Aerts" + QByteArray(15, ' ') + "Claes" + QByteArray(35, ' '));
    QTest::newRow("names: a place after an empty one does not count")
        << AppendChecksum(NamesRecord({0, 7, 9}, {"A", "B", "C"})) << checked(QByteArray(60, ' '));
    QTest::newRow("count of 1,234 pigeons says 234, without checksum")
        << CountRecord(1234) << QByteArray("234\r");
    QTest::newRow("count of 7") << CountRecord(7) << QByteArray("007\r");
    QTest::newRow("pigeon: all fields")
        << AppendChecksum(PigeonRecord("BE", 0, "25", "1234567", "F", "0A0B0C0D", "F"))
        << checked("BE0000251234567F0A0B0C0D");
    QTest::newRow("pigeon without country, year and band; third member; no chip")
        << AppendChecksum(PigeonRecord(QVariant(), 3, QVariant(), QVariant(), " ", QVariant(), "F"))
        << checked("XX3000000000000 ");
    // A short country or year fills its place: year, band, sex and chip never shift left.
    QTest::newRow("pigeon: a one-letter country and year keep their places")
        << AppendChecksum(PigeonRecord("B", 0, "1", "1234567", " ", "abcdef01", "F"))
        << checked("B 00001 1234567 ABCDEF01");
    QTest::newRow("pigeon: a band of ten keeps its last seven, any sex the mark")
        << AppendChecksum(PigeonRecord("NLD", 2, "2025", "0001234567", "x", "1A1B1C1D", "Pop"))
        << checked("NL2000201234567P1A1B1C1D");
    QTest::newRow("badge count of six says five")
        << AppendChecksum(BadgeCountRecord(6)) << checked("5");
    QTest::newRow("badge") << AppendChecksum(BadgeRecord("12345678901")) << checked("1234567890");
    // Ten characters as the grid shows them: a short number with its zeros, a text filled.
    QTest::newRow("short badge number")
        << AppendChecksum(BadgeRecord("12345")) << checked("0000012345");
    QTest::newRow("short badge text")
        << AppendChecksum(BadgeRecord("ABC")) << checked("ABC       ");
    QTest::newRow("blank badge") << AppendChecksum(BadgeRecord(" ")) << checked("1111111111");
    QTest::newRow("name in the clubs' code page")
        << AppendChecksum(FancierRecord("1", QString::fromUtf8("D’Hondt €")))
        << checked(QByteArray("100000000000D\x92Hondt \x80") + QByteArray(11, ' '));
}

void TestValdarRecords::records()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built.toHex(' '), expected.toHex(' '));
}

QTEST_APPLESS_MAIN(TestValdarRecords)
#include "tst_valdarrecords.moc"
