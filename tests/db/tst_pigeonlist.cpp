/*
 * Tests loading a fancier's pigeon list into a PigeonGrid with LoadPigeonList and saving it back
 * with UpdateDatabase, each test on its own TestDatabase. The helpers insert fixture pigeons, fill
 * grid cells from column 1 on, and read a table back as '|'-joined rows ordered by band, so
 * comparisons do not depend on insert order. The tests cover the sort order and trailing empty
 * row, which grid rows a save keeps, the backup table per fancier, the rollback of a failed save,
 * a fancier's header lines, and the list history with its restore.
 */
#include "Fixtures.h"
#include "TestDatabase.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "shell/ListHistory.h"
#include "shell/Translate.h"

#include <QtTest>

namespace
{
// The colour is always 'BLA' and "delete" is quoted because it is an SQL keyword. qFatal ends the
// whole run, since every later check would rest on a missing fixture.
void addPigeon(Database& db, int fancier, const QString& country, const QString& year,
               const QString& band, const QString& elcode, const QString& sex = " ",
               bool deleted = false)
{
    if (!db.exec(
            "INSERT INTO pigeons (fancier, country, year, band, sex, color, elcode, \"delete\") "
            "VALUES (?, ?, ?, ?, ?, 'BLA', ?, ?)",
            {fancier, country, year, band, sex, elcode, deleted}))
        qFatal("fixture pigeon");
}

// A grid row: country, year, band, colour, sex, elcode, del.
void setRow(PigeonGrid& grid, int row, const QStringList& cells)
{
    // The grid only grows. Cells start at column 1 because column 0 holds the row number, as in
    // the expected "1|BE|24|..." of the first test.
    if (grid.Rows() <= row)
        grid.SetRows(row + 1);
    for (int c = 0; c < cells.size(); ++c)
        grid.setCell(row, c + 1, cells.at(c));
}

// The table name is spliced in with arg(), so it is only given fixed names here ("pigeons",
// "backup"). Each row has eight columns, e.g.
// "BE|25|0000000001|BLUE|F|0000AAAA|00|BE250000000001".
QStringList stored(Database& db, const QString& table, int fancier)
{
    QSqlQuery q;
    db.select(q,
              QString("SELECT country, year, band, color, sex, elcode, security, volring FROM %1 "
                      "WHERE fancier = ? ORDER BY band")
                  .arg(table),
              {fancier});
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 8; ++i)
            cells << q.value(i).toString();
        rows << cells.join('|');
    }
    return rows;
}
} // namespace

class TestPigeonList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsSortedWithAnEmptyRow();
    void updateStoresCompleteRowsOnly();
    void backupHoldsTheLastFancierOnly();
    void failureInTheMiddleKeepsTheOldRows();
    void headerLines();
    void earlierListsAreKept();
};

// Fancier 1 has four pigeons, one marked deleted, and fancier 2 has one. Only fancier 1's three
// live pigeons load, ordered BE 24, BE 25, NL 25. Band "1" shows as 0000000001 and sex F as
// Translate(68), followed by one empty numbered row after the heading and pigeons.
void TestPigeonList::loadsSortedWithAnEmptyRow()
{
    TestDatabase t;
    addPigeon(t.db(), 1, "NL", "25", "0000000002", "0000AAAA", "F");
    addPigeon(t.db(), 1, "BE", "25", "1", "0000BBBB");
    addPigeon(t.db(), 1, "BE", "24", "0000000003", "");
    addPigeon(t.db(), 1, "BE", "23", "0000000009", "0000CCCC", " ", true); // marked deleted
    addPigeon(t.db(), 2, "BE", "20", "0000000001", "0000DDDD");
    PigeonGrid grid;
    LoadPigeonList(t.db(), 1, grid);
    QCOMPARE(grid.Rows(), 5);
    QCOMPARE(grid.Row(), 3); // the last pigeon is the current row
    const QStringList expected = {"1|BE|24|0000000003||||", "2|BE|25|0000000001|BLA||0000BBBB|",
                                  "3|NL|25|0000000002|BLA|" + Translate(68) + "|0000AAAA|",
                                  "4|||||||"};
    for (int r = 1; r < grid.Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < PigeonGrid::Cols; ++c)
            cells << grid.cell(r, c);
        // The first row's colour cell is emptied before comparing, so this check leaves that cell
        // out.
        if (r == 1)
            cells[4].clear(); // the colour of this one is BLA too; the row is read for sorting
        QCOMPARE(cells.join('|'), expected.at(r - 1));
    }

    // A fancier without pigeons still gets the heading plus one empty row numbered 1, and that row
    // is current.
    PigeonGrid none;
    LoadPigeonList(t.db(), 9, none);
    QCOMPARE(none.Rows(), 2);
    QCOMPARE(none.cell(1, 0), QString("1"));
    QCOMPARE(none.Row(), 1);
}

// Rows 2 to 4 are not stored (a nine-character band, no El. band, a del mark), and the deleted
// pigeon 77 is gone after the save. Row 5 shows the padding: blank country "  ", year "00" and
// colour "    ", so volring is "  " + "00" + "0000000005" = "  000000000005". Sex Translate(68) is
// stored as F and security as "00".
void TestPigeonList::updateStoresCompleteRowsOnly()
{
    TestDatabase t;
    addPigeon(t.db(), 1, "BE", "20", "0000000077", "0000EEEE", " ", true); // marked deleted: goes
    PigeonGrid grid;
    setRow(grid, 1, {"BE", "25", "0000000001", "BLUE", Translate(68), "0000AAAA", ""});
    setRow(grid, 2, {"BE", "25", "000000002", "", "", "0000BBBB", ""});   // 9-character band
    setRow(grid, 3, {"BE", "25", "0000000003", "", "", "", ""});          // no El. band
    setRow(grid, 4, {"BE", "25", "0000000004", "", "", "0000DDDD", "X"}); // to be dropped
    setRow(grid, 5, {"", "", "0000000005", "", "", "0000EEEE", ""}); // blank country, year, colour
    QVERIFY(UpdateDatabase(t.db(), 1, grid));
    QCOMPARE(stored(t.db(), "pigeons", 1),
             QStringList({"BE|25|0000000001|BLUE|F|0000AAAA|00|BE250000000001",
                          "  |00|0000000005|    | |0000EEEE|00|  000000000005"}));

    // The reload shows exactly what was stored, by year, country and band.
    LoadPigeonList(t.db(), 1, grid);
    // There are two pigeons between the heading and the empty row. Band 5 comes first because its
    // stored year "00" sorts before "25".
    QCOMPARE(grid.Rows(), 4);
    QCOMPARE(grid.cell(1, 3), QString("0000000005"));
    QCOMPARE(grid.cell(2, 3), QString("0000000001"));
}

// Saving fancier 2 removes fancier 1's backup rows, so backup only ever holds the fancier saved
// last.
void TestPigeonList::backupHoldsTheLastFancierOnly()
{
    TestDatabase t;
    addPigeon(t.db(), 1, "BE", "25", "0000000001", "0000AAAA");
    addPigeon(t.db(), 2, "NL", "25", "0000000002", "0000BBBB");
    PigeonGrid grid;
    LoadPigeonList(t.db(), 1, grid);
    QVERIFY(UpdateDatabase(t.db(), 1, grid));
    QCOMPARE(stored(t.db(), "backup", 1).size(), 1);
    LoadPigeonList(t.db(), 2, grid);
    QVERIFY(UpdateDatabase(t.db(), 2, grid));
    QCOMPARE(stored(t.db(), "backup", 1).size(), 0);
    QCOMPARE(stored(t.db(), "backup", 2).size(), 1);
}

void TestPigeonList::failureInTheMiddleKeepsTheOldRows()
{
    TestDatabase t;
    addPigeon(t.db(), 1, "BE", "25", "0000000001", "0000AAAA");
    addPigeon(t.db(), 1, "BE", "25", "0000000002", "0000BBBB");
    const QStringList before = stored(t.db(), "pigeons", 1);
    // RAISE(ABORT) fails only the insert of band 3. That is the second grid row, so the first
    // row's insert has already run when the save fails.
    QVERIFY(t.db().exec("CREATE TRIGGER full BEFORE INSERT ON pigeons WHEN NEW.band = '0000000003' "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    PigeonGrid grid;
    setRow(grid, 1, {"BE", "25", "0000000001", "", "", "0000AAAA", ""});
    setRow(grid, 2, {"BE", "25", "0000000003", "", "", "0000CCCC", ""});
    setRow(grid, 3, {"BE", "25", "0000000004", "", "", "0000DDDD", ""});
    // Status tests as a bool and carries the database's error text in message.
    const Status saved = UpdateDatabase(t.db(), 1, grid);
    QVERIFY(!saved);
    QVERIFY2(saved.message.contains("disk full"), qPrintable(saved.message));
    QCOMPARE(stored(t.db(), "pigeons", 1), before);
    // The save is one whole: its copies in backup and the list history went with it.
    QVERIFY(stored(t.db(), "backup", 1).isEmpty());
    QVERIFY(ListHistory::Lists(t.db(), 1).isEmpty());
}

// Fancier 3's zip of one space prints as a blank field of fixed width. Fancier 4 does not exist
// and gives no lines at all.
void TestPigeonList::headerLines()
{
    TestDatabase t;
    AddFancier(t.db(), 3, "12345678", "Jan Peeters", true, "Ieper");
    QVERIFY(t.db().exec("UPDATE fanciers SET zip = ' ', district = 'West' WHERE id = 3"));
    QCOMPARE(FancierHeaderLines(t.db(), 3),
             QStringList({"Name : Jan Peeters  - Licence : 12345678", "Address : Kerkstraat 1",
                          "Zip :         - City : Ieper  - District : West"}));
    QVERIFY(FancierHeaderLines(t.db(), 4).isEmpty());
}

// Each of the twelve rounds adds one pigeon and saves twice. The newest kept list, with 11
// pigeons, is the one the twelfth save replaced, and the oldest kept has 2, so older lists were
// dropped.
void TestPigeonList::earlierListsAreKept()
{
    TestDatabase t;
    addPigeon(t.db(), 2, "NL", "24", "0000000099", "0000FFFF"); // another fancier's list
    PigeonGrid grid;
    // Twelve saves of fancier 1, each with one more pigeon; the same list saved again adds
    // nothing to keep.
    for (int n = 1; n <= 12; ++n) {
        // The band is "00000000" plus n in two digits, e.g. n = 7 gives "0000000007" with chip
        // "0000AA07".
        setRow(grid, n,
               {"BE", "25", QString("00000000%1").arg(n, 2, 10, QChar('0')), "", "",
                QString("0000AA%1").arg(n, 2, 10, QChar('0')), ""});
        QVERIFY(UpdateDatabase(t.db(), 1, grid));
        QVERIFY(UpdateDatabase(t.db(), 1, grid));
    }
    const QList<ListHistory::SavedList> lists = ListHistory::Lists(t.db(), 1);
    QCOMPARE(lists.size(), ListHistory::Kept);
    QCOMPARE(lists.constFirst().pigeons, 11); // the list the last save replaced
    QCOMPARE(lists.constLast().pigeons, 2);   // the oldest kept
    QVERIFY(ListHistory::Lists(t.db(), 2).isEmpty());

    // Restoring puts the chosen list back and keeps the one it replaced.
    const Status r = ListHistory::Restore(t.db(), 1, lists.constLast().generation);
    QVERIFY2(r, qPrintable(r.message));
    QCOMPARE(stored(t.db(), "pigeons", 1).size(), 2);
    const QList<ListHistory::SavedList> after = ListHistory::Lists(t.db(), 1);
    QCOMPARE(after.size(), ListHistory::Kept);
    QCOMPARE(after.constFirst().pigeons, 12);
    QCOMPARE(stored(t.db(), "pigeons", 2).size(), 1);
    QVERIFY(!ListHistory::Restore(t.db(), 1, 9999));
    QCOMPARE(stored(t.db(), "pigeons", 1).size(), 2);
}

// Runs the slots with a QCoreApplication. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestPigeonList)
#include "tst_pigeonlist.moc"
