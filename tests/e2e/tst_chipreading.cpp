// Reading chips at the emulated antenna into the pigeon grid: one row, down the list, refusals and
// Cancel.
#include "LinkingFixture.h"

#include <QtTest>

// Each test gets LinkingFixture's fresh database, cleared status lines, fancier 1 and a cleared
// stop flag; single and multiple run the antenna on emulated port 1.
class TestChipReading : public LinkingFixture
{
    Q_OBJECT
private Q_SLOTS:
    void singleBandReadsOneChip();
    void antennaWaitsWithoutSpinning();
    void singleBandAsksBeforeOverwriting_data();
    void singleBandAsksBeforeOverwriting();
    void chipAlreadyInAnotherRow();
    void singleBandRefusals();
    void multipleBandsDownTheList();
    void cancelEndsTheReading();
    void typedChipIsReadNext();
    void pulledLineEndsTheReading();
};

void TestChipReading::singleBandReadsOneChip()
{
    QTemporaryDir dir;
    // The file's first entry gives no chip, so the antenna is asked again before 00A1B2C3D4
    // arrives, as the two identical requests in the received list show.
    Emulator antenna({"--chips", chipsFile(dir, {"none", "00A1B2C3D4"}), "--chip-wait", "20"});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    PigeonGrid grid;
    fill(grid, {{"0000000001", ""}, {"0000000002", ""}});
    grid.SetCurrent(2, 3);
    single(grid);
    // Only the first eight characters of the chip reach the El. band column 6.
    QCOMPARE(grid.cell(2, 6), QString("00A1B2C3"));
    QCOMPARE(grid.cell(1, 6), QString());
    QVERIFY(!grid.isPainted(2));
    QVERIFY(ShownMessages().isEmpty());
    // received(true) keeps the port prefix "1:" on each payload, which received() leaves off.
    QCOMPARE(antenna.received(true),
             QStringList({"1: 6C 00 A0 02 00 00", "1: 6C 00 B7 02 00 05", "1: 6C 00 B7 02 00 05"}));
}

void TestChipReading::antennaWaitsWithoutSpinning()
{
    // Run from a script, the emulator's standard input is closed: while it waits for a
    // chip it still sleeps, not spins.
    Emulator antenna({"--chip-wait", "1500"});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    antenna.closeInput();
    PigeonGrid grid;
    fill(grid, {{"0000000001", ""}});
    grid.SetCurrent(1, 3);
    const qint64 before = antenna.cpuMilliseconds();
    // m_stop is set at 1400 ms, before the emulator's 1500 ms wait ends, so no chip is read and
    // the measured time is spent only waiting.
    QTimer::singleShot(1400, [this] { m_stop = true; });
    single(grid);
    const qint64 used = antenna.cpuMilliseconds() - before;
    QCOMPARE(grid.cell(1, 6), QString());
    // Less than 400 ms of processor time over about 1.4 s of waiting.
    QVERIFY2(used >= 0 && used < 400, qPrintable(QString("%1 ms of processor time").arg(used)));
}

void TestChipReading::singleBandAsksBeforeOverwriting_data()
{
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<QString>("expected");
    // The cell already holds 11111111: No keeps it, Yes reads the chip and replaces it.
    QTest::newRow("No keeps the code") << MsgAnswer::No << "11111111";
    QTest::newRow("Yes reads again") << MsgAnswer::Yes << "0A0B0C0D";
}

void TestChipReading::singleBandAsksBeforeOverwriting()
{
    QFETCH(MsgAnswer, answer);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    Emulator antenna({"--chips", chipsFile(dir, {"0A0B0C0D0E"})});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    PigeonGrid grid;
    fill(grid, {{"0000000001", "11111111"}});
    grid.SetCurrent(1, 3);
    MessageBoxes::setNextAnswer(answer);
    single(grid);
    QCOMPARE(grid.cell(1, 6), expected);
    // One question either way, naming row 1.
    QCOMPARE(ShownMessages(), QStringList{Translate(63) + " ? | " + Translate(58) + "1"});
}

void TestChipReading::chipAlreadyInAnotherRow()
{
    QTemporaryDir dir;
    // The chip of row 2, and then the same chip again for row 2 itself.
    Emulator antenna({"--chips", chipsFile(dir, {"00A1B2C3FF", "same"})});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    PigeonGrid grid;
    fill(grid, {{"0000000001", ""}, {"0000000002", "00A1B2C3"}});
    grid.SetCurrent(1, 3);
    single(grid);
    // Row 1 stays empty because the chip already belongs to row 2, and two messages are shown, the
    // second saying nothing was written.
    QCOMPARE(grid.cell(1, 6), QString());
    QCOMPARE(
        ShownMessages(),
        QStringList({Translate(39) + " 00A1B2C3" + Translate(65) + "  | " + Translate(58) + "2",
                     "The chip was not written to row 1. | " + Translate(58) + "1"}));

    // Overwriting a linked row with its own chip finds it in the list too.
    MessageBoxes::reset();
    grid.SetCurrent(2, 3);
    // Yes answers the overwrite question for row 2; after the reset three messages are shown in
    // all, and the row keeps its own chip.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    single(grid);
    QCOMPARE(grid.cell(2, 6), QString("00A1B2C3"));
    QCOMPARE(ShownMessages().size(), 3);
}

void TestChipReading::singleBandRefusals()
{
    {
        Emulator antenna({});
        QVERIFY2(antenna.started(), qPrintable(antenna.error()));
        PigeonGrid grid;
        fill(grid, {{"", ""}});
        // With no band in row 1 the antenna is never asked.
        single(grid);
        QCOMPARE(ShownMessages(),
                 QStringList{
                     "Row 1 has no federation band yet: type the band before its chip is read. | " +
                     Translate(58) + "1"});
        QVERIFY(antenna.received().isEmpty());
    }
    MessageBoxes::reset();
    // With the refusal, single and multiple each send one request and end on the same message.
    Emulator antenna({"--refuse", "A0=3"});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    PigeonGrid grid;
    fill(grid, {{"0000000001", ""}});
    single(grid);
    multiple(grid);
    QCOMPARE(ShownMessages(), QStringList(2, Translate(59) + " | " + Translate(58) + "1"));
    QCOMPARE(antenna.received(), QStringList(2, "6C 00 A0 02 00 00"));
}

void TestChipReading::multipleBandsDownTheList()
{
    QTemporaryDir dir;
    // Row 2 gets the first chip; that chip is still held for row 3, which then gets the
    // next one; one differing only in its last byte counts as another chip there, but is in
    // the list already.
    Emulator antenna({"--chips", chipsFile(dir, {"0102030405", "same", "none", "0A0B0C0D0E"}),
                      "--chip-wait", "20"});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    PigeonGrid grid;
    fill(grid, {{"0000000001", "11111111"},
                {"0000000002", ""},
                {"0000000003", ""},
                {"", ""},
                {"0000000005", ""}});
    multiple(grid);
    QCOMPARE(grid.cell(1, 6), QString("11111111"));
    QCOMPARE(grid.cell(2, 6), QString("01020304"));
    QCOMPARE(grid.cell(3, 6), QString("0A0B0C0D"));
    QCOMPARE(grid.cell(5, 6), QString()); // after the row without a band nothing is read
    QVERIFY(ShownMessages().isEmpty());
    // The chip of row 2 held again for row 3: the status line says so.
    QVERIFY(m_status.lines.contains(
        "That was the chip of the previous pigeon again. Hold the chip of row 3 "
        "(BE-25-0000000003) at the antenna."));
    // The read request is sent four times, once for each entry in the chips file.
    QCOMPARE(antenna.received().count("6C 00 B7 02 00 05"), 4);
}

void TestChipReading::cancelEndsTheReading()
{
    Emulator antenna({"--chip-wait", "30"});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    PigeonGrid grid;
    fill(grid, {{"0000000001", ""}, {"0000000002", ""}});
    // Nothing is held at the antenna, so only the stop flag set after 300 ms ends the reading.
    QTimer::singleShot(300, [this] { m_stop = true; });
    QVERIFY(multiple(grid).cancelled);
    QCOMPARE(grid.cell(1, 6), QString());
    QVERIFY(!grid.isPainted(1));

    // Cleared before the second run, or single would stop at once.
    m_stop = false;
    QTimer::singleShot(300, [this] { m_stop = true; });
    grid.SetCurrent(2, 3);
    single(grid);
    QCOMPARE(grid.cell(2, 6), QString());
    QVERIFY(ShownMessages().isEmpty());
}

void TestChipReading::typedChipIsReadNext()
{
    QTemporaryDir dir;
    Emulator antenna({"--chips", chipsFile(dir, {"0102030405", "0A0B0C0D0E"})});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    antenna.type("0F0E0D0C0B"); // held at the antenna now: read before the rest of the file
    // Gives the emulator time to take the typed chip before the reading starts.
    QTest::qWait(100);
    PigeonGrid grid;
    fill(grid, {{"0000000001", ""}, {"0000000002", ""}});
    multiple(grid);
    QCOMPARE(grid.cell(1, 6), QString("0F0E0D0C"));
    QCOMPARE(grid.cell(2, 6), QString("01020304"));
    QVERIFY(m_status.lines.contains("Hold the chip of row 2 (BE-25-0000000002) at the antenna."));
    QCOMPARE(m_status.lines.constLast(),
             QString("2 chips linked; Update Database stores the list."));
    // A second run over a fully linked grid reads nothing and says so on the status line.
    multiple(grid);
    QCOMPARE(m_status.lines.constLast(),
             QString("No chip to read: every pigeon with a federation band has its El. band."));
}

void TestChipReading::pulledLineEndsTheReading()
{
    Emulator antenna({"--chip-wait", "3000"});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    PigeonGrid grid;
    fill(grid, {{"0000000001", ""}, {"0000000002", ""}});
    QTimer::singleShot(500, [&antenna] { antenna.pull(); }); // the USB adapter is pulled
    const ChipLinking::LinkResult result = multiple(grid);
    // Losing the port ends the run as cancelled, with one message naming COM1 and no row linked.
    QVERIFY(result.cancelled);
    QCOMPARE(result.linked, 0);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(ShownMessages().constFirst().contains("COM1"));
    QVERIFY(ShownMessages().constFirst().contains("disconnected"));
    QCOMPARE(grid.cell(1, 6), QString());
}

QTEST_MAIN(TestChipReading)
#include "tst_chipreading.moc"
