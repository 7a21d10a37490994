// The transfer window's pigeon grid: entries, edits, chips and badges as the rules take them.
#include "TransferFixture.h"

#include <QtTest>

class TestTransferPigeons : public TransferFixture
{
    Q_OBJECT
private Q_SLOTS:
    void entryRules_data();
    void entryRules();
    void linkedCount_data() { bothPrograms(); }
    void linkedCount();
    void pigeonGridEdits_data() { bothPrograms(); }
    void pigeonGridEdits();
    void badges_data() { bothPrograms(); }
    void badges();
    void cellsPassedThroughStayAsStored_data() { bothPrograms(); }
    void cellsPassedThroughStayAsStored();
    void aRefusedPigeonLeavesNoRow_data() { bothPrograms(); }
    void aRefusedPigeonLeavesNoRow();
    void chipsByOneRule_data() { bothPrograms(); }
    void chipsByOneRule();
};

void TestTransferPigeons::entryRules_data()
{
    QTest::addColumn<bool>("korvane");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("entryBefore");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    for (const bool k : {false, true}) {
        const char* p = k ? "Korvane: " : "PLOMAR: ";
        auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(QByteArray(p).append(name).constData()) << k;
        };
        row("three-letter country cut, capitals") << int(PigeonModel::Country) << "NL"
                                                  << "bel"
                                                  << "BE";
        row("one-letter country takes the last one") << int(PigeonModel::Country) << "NL"
                                                     << "b"
                                                     << "NL";
        row("year of one digit takes the last one") << int(PigeonModel::Year) << "24"
                                                    << "5"
                                                    << "24";
        // No last entry (PLOMAR starts with none): what was typed stays, never an empty one.
        row("year of one digit with no last one stays") << int(PigeonModel::Year) << ""
                                                        << "8"
                                                        << "8";
        row("one-letter country with no last one stays") << int(PigeonModel::Country) << ""
                                                         << "d"
                                                         << "D";
        row("year of four digits keeps its last two") << int(PigeonModel::Year) << "24"
                                                      << "2025"
                                                      << "25";
        row("short band after a short last band: ten digits") << int(PigeonModel::Band) << "1234599"
                                                              << "5"
                                                              << "0001234595";
        row("band completed from the last one") << int(PigeonModel::Band) << "0001234567"
                                                << "568"
                                                << "0001234568";
        row("empty band: the next one") << int(PigeonModel::Band) << "0001234567"
                                        << ""
                                        << "0001234568";
        row("empty band after twenty zeros") << int(PigeonModel::Band) << QString(20, '0') << ""
                                             << "0000000001";
        row("band of twelve cut to ten") << int(PigeonModel::Band) << "0001234567"
                                         << "ab1234567890"
                                         << "AB12345678";
        row("band of ten as typed") << int(PigeonModel::Band) << "0001234567"
                                    << "9876543210"
                                    << "9876543210";
        row("sex marked") << int(PigeonModel::Sex) << ""
                          << "x" << (k ? "P" : "F");
        row("sex cleared") << int(PigeonModel::Sex) << ""
                           << ""
                           << " ";
    }
}

void TestTransferPigeons::entryRules()
{
    QFETCH(bool, korvane);
    QFETCH(int, column);
    QFETCH(QString, entryBefore);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Fixture f(korvane);
    f.form->EntryCountry = f.form->EntryYear = f.form->EntryBand = entryBefore;
    QString got;
    switch (column) {
    case PigeonModel::Country:
        got = f.form->LeaveCountry(typed);
        QCOMPARE(f.form->EntryCountry, kept);
        break;
    case PigeonModel::Year:
        got = f.form->LeaveYear(typed);
        break;
    case PigeonModel::Band:
        got = f.form->LeaveBand(typed);
        QCOMPARE(f.form->EntryBand, kept);
        break;
    default:
        got = f.form->LeaveSex(typed);
        break;
    }
    QCOMPARE(got, kept);
}

void TestTransferPigeons::linkedCount()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton"), b = f.addFancier("Berta");
    f.addPigeon(a, "0000000001", "0A0B0C0D");
    f.addPigeon(a, "0000000002", " "); // stored without a chip
    f.addPigeon(a, "0000000003", "");
    f.addPigeon(a, "0000000004", QVariant());
    f.addPigeon(b, "0000000005", "1A1B1C1D");
    QVERIFY(f.form->LoadFancierList(a));
    QCOMPARE(f.form->LinkedCount(), 1);
    QCOMPARE(f.form->LinkedCountText(), QString(korvane ? "T47 :  1" : "T82 :  1"));
}

void TestTransferPigeons::pigeonGridEdits()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    f.addPigeon(a, "0000000001", "0A0B0C0D");
    f.addPigeon(a, "0000000001", "0A0B0C0D"); // the same pigeon twice: one is changed
    QVERIFY(f.form->LoadFancierList(0));
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(a));
    QCOMPARE(grid.rowCount(), 3); // two pigeons and the row for a new one
    f.form->EntryCountry = "NL";
    f.form->EntryYear = "25";
    f.form->EntryBand = "0001234567";

    // A new pigeon: typed into the last row, then the cells are left one by one.
    QVERIFY(grid.setData(grid.index(2, PigeonModel::Country), "b"));
    QVERIFY(grid.LeaveCell(2, PigeonModel::Country));
    QVERIFY(grid.LeaveCell(2, PigeonModel::Year));
    QVERIFY(grid.setData(grid.index(2, PigeonModel::Band), "89"));
    QVERIFY(grid.LeaveCell(2, PigeonModel::Band));
    const QString mark = korvane ? "P" : "F";
    QSignalSpy refusedSex(&grid, &PigeonModel::refused);
    QVERIFY(!grid.setData(grid.index(2, PigeonModel::Sex),
                          "M")); // not the mark: refused, not turned into it
    QCOMPARE(refusedSex.size(), 1);
    QVERIFY(grid.setData(grid.index(2, PigeonModel::Sex), mark.toLower()));
    QVERIFY(grid.LeaveCell(2, PigeonModel::Sex));
    QCOMPARE(grid.rowCount(), 4);
    // The edited copy of the doubled pigeon changes, the other stays.
    QVERIFY(grid.setData(grid.index(1, PigeonModel::ElBand), "1a1b1c1d"));
    // Not a chip, or a chip already in the list: refused with a word, nothing stored.
    QSignalSpy refused(&grid, &PigeonModel::refused);
    QVERIFY(!grid.setData(grid.index(2, PigeonModel::ElBand), "x"));
    QVERIFY(!grid.setData(grid.index(2, PigeonModel::ElBand), "1A1B1C1D"));
    QCOMPARE(refused.size(), 2);
    QCOMPARE(f.pigeons(a), QStringList({"BE||0000000001|0A0B0C0D|", "BE||0000000001|1A1B1C1D|",
                                        "NL|25|0001234589||" + mark}));
    QVERIFY(grid.removeRows(0, 1));
    QCOMPARE(f.pigeons(a).size(), 2);

    // A new pigeon whose band cell is left empty takes the next band, stored as shown.
    const int r = grid.rowCount() - 1;
    QVERIFY(grid.setData(grid.index(r, PigeonModel::Country), "be"));
    QVERIFY(grid.LeaveCell(r, PigeonModel::Country));
    QVERIFY(grid.setData(grid.index(r, PigeonModel::Year), "2025")); // four digits: the last two
    QVERIFY(grid.LeaveCell(r, PigeonModel::Year));
    QVERIFY(grid.LeaveCell(r, PigeonModel::Band)); // left empty
    QCOMPARE(grid.cell(r, PigeonModel::Band), QString("0001234590"));
    QVERIFY2(f.pigeons(a).contains("BE|25|0001234590||" + QString(korvane ? " " : "")),
             qPrintable(f.pigeons(a).join(" / ")));
    if (!korvane) {
        // The linking window lists the new pigeon too: its joined band and drop mark are right.
        QSqlQuery q;
        QVERIFY(
            f.db().select(q, "SELECT volring, \"delete\" FROM pigeons WHERE band = '0001234589'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("NL250001234589"));
        QCOMPARE(q.value(1).toBool(), false);
    }

    // A pigeon begun in the band column has the last country and year, not blanks that
    // would go to the clock as "XX" and "00".
    const int b = grid.rowCount() - 1;
    QVERIFY(grid.setData(grid.index(b, PigeonModel::Band), "91"));
    QVERIFY(grid.LeaveCell(b, PigeonModel::Band));
    QCOMPARE(grid.cell(b, PigeonModel::Country), QString("BE"));
    QCOMPARE(grid.cell(b, PigeonModel::Year), QString("25"));
    QVERIFY2(f.pigeons(a).contains("BE|25|0001234591||" + QString(korvane ? " " : "")),
             qPrintable(f.pigeons(a).join(" / ")));

    // The same band again on another row: refused with a word, and the row keeps its band.
    QSignalSpy twice(&grid, &PigeonModel::refused);
    QVERIFY(!grid.setData(grid.index(b, PigeonModel::Band), "0001234590"));
    QCOMPARE(twice.size(), 1);
    QCOMPARE(grid.cell(b, PigeonModel::Band), QString("0001234591"));
    const int rowsBefore = grid.rowCount();
    QVERIFY(!grid.setData(grid.index(rowsBefore - 1, PigeonModel::Band),
                          "0001234591")); // not as a new pigeon either
    QCOMPARE(grid.rowCount(), rowsBefore);
}

void TestTransferPigeons::badges()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    QVERIFY(f.db().exec("UPDATE badges SET badge = '12345' WHERE id = 1"));
    BadgeModel grid(*f.form);
    QVERIFY(grid.Load());
    QCOMPARE(grid.rowCount(), 5); // no row added, none removed
    QStringList shown;
    for (int r = 0; r < grid.rowCount(); ++r)
        shown << grid.data(grid.index(r, 0), Qt::DisplayRole).toString();
    QVERIFY(shown.contains("0000012345"));
    const int row = int(shown.indexOf("0000012345"));
    QVERIFY(grid.setData(grid.index(row, 0), "777"));
    QCOMPARE(f.db().scalar("SELECT badge FROM badges WHERE id = 1").toString(), QString("777"));
    QCOMPARE(grid.data(grid.index(row, 0), Qt::DisplayRole).toString(), QString("0000000777"));
    // Shown in the order the clock gets them (the table's own), not sorted by number.
    QVERIFY(f.db().exec("UPDATE badges SET badge = CAST(60 - id * 10 AS TEXT)"));
    QVERIFY(grid.Load());
    shown.clear();
    for (int r = 0; r < grid.rowCount(); ++r)
        shown << grid.data(grid.index(r, 0), Qt::DisplayRole).toString();
    QCOMPARE(shown,
             QStringList({"0000000050", "0000000040", "0000000030", "0000000020", "0000000010"}));
}

void TestTransferPigeons::cellsPassedThroughStayAsStored()
{
    // A club's pigeons as another program stored them: a country of one letter and one of
    // three, a year of one digit, a chip in small letters. Moving the cursor through every
    // cell, typing nothing, writes nothing.
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    const TransferNames& n = f.n();
    QVERIFY(f.db().exec(
        QStringLiteral(
            "INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, 'B', '5', '0000000001', ' ', "
            "'0a0b0c0d'), (?, 'BEL', '25', '0000000002', ?, ' ')")
            .arg(n.pigeonTable, n.owner, n.country, n.year, n.band, n.sex, n.elcode),
        {a, a, korvane ? "P" : "F"}));
    const QStringList before = f.pigeons(a);
    f.form->EntryCountry = "NL";
    f.form->EntryYear = "24";
    QVERIFY(f.form->LoadFancierList(a));
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(a));
    for (int r = 0; r < grid.pigeons(); ++r) {
        for (int c = PigeonModel::Country; c < PigeonModel::Columns; ++c) {
            QVERIFY(grid.LeaveCell(r, c));
            grid.LeaveRow(r);
            // Opened and left as it shows (F2, Enter): not typed, not written.
            QVERIFY(grid.setData(grid.index(r, c), grid.data(grid.index(r, c), Qt::EditRole)));
        }
    }
    QCOMPARE(f.pigeons(a), before);
    QCOMPARE(grid.pigeons(), 2);
}

void TestTransferPigeons::aRefusedPigeonLeavesNoRow()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    f.addPigeon(a, "0007777771", " ");
    QVERIFY(
        f.db().exec(QStringLiteral("UPDATE %1 SET %2 = '25'").arg(f.n().pigeonTable, f.n().year)));
    QVERIFY(f.form->LoadFancierList(a));
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(a));
    f.form->EntryBand = "0000000000";
    QSignalSpy refused(&grid, &PigeonModel::refused);
    // A new pigeon: country and year typed (nothing stored yet), then a band the list holds
    // already, written shorter: the same band, refused, and the row goes with what was typed.
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Country), "BE"));
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Year), "25"));
    QCOMPARE(f.pigeons(a).size(), 1); // nothing of it stored
    QCOMPARE(grid.rowCount(), 3);
    f.form->EntryBand = "";
    QVERIFY(!grid.setData(grid.index(1, PigeonModel::Band), "7777771"));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.constFirst().constFirst().toString().contains("already on row 1"),
             qPrintable(refused.constFirst().constFirst().toString()));
    QCOMPARE(grid.rowCount(), 2); // the stored pigeon and the row for a new one
    QCOMPARE(f.pigeons(a).size(), 1);
    // A pigeon begun and left without a band (Esc, another row) was never stored: it goes.
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Country), "NL"));
    QCOMPARE(grid.rowCount(), 3);
    grid.LeaveRow(1);
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(f.pigeons(a).size(), 1);
    // Given a band of its own it is stored, once.
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Country), "NL"));
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Band), "0000000005"));
    QCOMPARE(f.pigeons(a).size(), 2);
    QCOMPARE(grid.pigeons(), 2);
}

void TestTransferPigeons::chipsByOneRule()
{
    // Every way a chip is typed into the grid or read at the antenna: 8 hexadecimal digits,
    // stored in capitals, and one pigeon's, whatever the case it was stored in.
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton"), b = f.addFancier("Berta");
    f.addPigeon(a, "0000000001", " ");
    f.addPigeon(a, "0000000002", "0a0b0c0d");
    f.addPigeon(b, "0000000009", "abcdef01"); // an older program's small letters
    QVERIFY(f.form->LoadFancierList(a));
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(a));
    const int row = grid.cell(0, PigeonModel::Band) == "0000000001" ? 0 : 1;
    struct Case {
        const char* typed;
        bool taken;
        const char* said;
    };
    const Case cases[] = {
        {"GHIJKLMN", false, "is not a chip"},
        {"1234567 ", false, "is not a chip"},
        {"123456789", false, "is not a chip"},
        {"ABCDEF01", false, "of Berta already"}, // Berta's, stored in small letters
        {"0A0B0C0D", false, "already on row"},   // this list's, stored in small letters
        {" 1a2b3c4d ", true, ""},                // taken in capitals
    };
    for (const Case& c : cases) {
        QSignalSpy refused(&grid, &PigeonModel::refused);
        QCOMPARE(grid.setData(grid.index(row, PigeonModel::ElBand), QString(c.typed)), c.taken);
        QCOMPARE(refused.size(), c.taken ? 0 : 1);
        if (!c.taken)
            QVERIFY2(refused.constFirst().constFirst().toString().contains(c.said), c.typed);
    }
    QVERIFY(f.pigeons(a).contains("BE||0000000001|1A2B3C4D|"));
    // The antenna's chips take the same door.
    QVERIFY(!grid.StoreChip(row, "XYZ12345"));
    QVERIFY(f.pigeons(a).contains("BE||0000000001|1A2B3C4D|"));
    // Another PC gave Berta a chip after this list was read: the write itself finds it.
    f.addPigeon(b, "0000000010", "5A5A5A5A");
    QSignalSpy failed(&grid, &PigeonModel::failed);
    QVERIFY(!grid.StoreChip(row, "5a5a5a5a"));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.constFirst().constFirst().toString().contains("of Berta already"),
             qPrintable(failed.constFirst().constFirst().toString()));
    QVERIFY(f.pigeons(a).contains("BE||0000000001|1A2B3C4D|"));
}

QTEST_GUILESS_MAIN(TestTransferPigeons)
#include "tst_transferpigeons.moc"
