/*
 * Drives the pigeon entry grid through scripted user actions and direct cell calls, then checks
 * cell texts, row counts and the message boxes raised. One TestDatabase is built for the whole
 * class and supplies the screen texts that Translate returns. MessageBoxes is reset before each
 * test, so shown() holds only that test's boxes. The keystrokes test runs a table of scripts
 * through play(), which turns each step into MoveTo, SetCurrent, KeyPress or Click. Other tests
 * check row numbering on Enter, refusal of duplicate bands, and GenerateBands filling rows from a
 * range.
 */
#include "TestDatabase.h"
#include "linking/PigeonGrid.h"
#include "platform/MessageBox.h"
#include "shell/Translate.h"

#include <QDate>
#include <QtTest>

namespace
{
// The last two digits of the current year's number; the tests expect the grid to put this in as
// the default year.
const QString kYear = QString::number(QDate::currentDate().year()).right(2);

// Runs a script of user actions on the grid:
//   "@r,c" the user moves to a cell (the cell left is committed), "!r,c" the program does,
//   "type:TEXT" keys, "enter", "bs", "click:r,c".
void play(PigeonGrid& grid, const QStringList& script)
{
    // Each step is dispatched by its prefix, and steps run strictly in order, so a script is one
    // continuous session on the same grid.
    for (const QString& step : script) {
        if (step.startsWith('@') || step.startsWith('!')) {
            // mid(1) drops the marker and the split leaves [row, column]; "@2,4" gives row 2,
            // column 4.
            const QStringList rc = step.mid(1).split(',');
            // Per the legend, "@" goes through MoveTo, which commits the cell being left; "!" only
            // sets the current cell, so nothing is committed.
            if (step.startsWith('@'))
                grid.MoveTo(rc[0].toInt(), rc[1].toInt());
            else
                grid.SetCurrent(rc[0].toInt(), rc[1].toInt());
        } else if (step.startsWith("type:")) {
            // Each character after "type:" is sent as its own key, so "type:89" is two key
            // presses, '8' then '9'.
            for (const QChar c : step.mid(5))
                grid.KeyPress(c.unicode());
        } else if (step == "enter") {
            // 13 is the carriage-return code, which the grid takes as Enter.
            grid.KeyPress(13);
        } else if (step == "bs") {
            // 8 is the backspace code.
            grid.KeyPress(8);
        } else if (step.startsWith("click:")) {
            const QStringList rc = step.mid(6).split(',');
            grid.Click(rc[0].toInt(), rc[1].toInt());
        } else {
            // An unknown step aborts the whole run, so a mistyped script cannot pass by doing
            // nothing.
            qFatal("unknown step %s", qPrintable(step));
        }
    }
}
} // namespace

// Each test builds its own PigeonGrid, so grid state never carries over from one test or data row
// to the next.
class TestPigeonGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The database exists before the first test and is shared by all of them, so each Translate
    // call in the data tables reads the same texts.
    void initTestCase() { m_db = std::make_unique<TestDatabase>(); }
    void cleanupTestCase() { m_db.reset(); }
    void init();
    void keystrokes_data();
    void keystrokes();
    void generateBands_data();
    void generateBands();
    void enterAddsANumberedRowAndDuplicatesStay();

private:
    std::unique_ptr<TestDatabase> m_db; // the screen texts
};

void TestPigeonGrid::init()
{
    // Runs before each test function, so the message count checked later covers that test alone.
    MessageBoxes::reset();
}

void TestPigeonGrid::keystrokes_data()
{
    // An int used as a flag: 0 hides the fancier and turns typing off, anything else shows it.
    QTest::addColumn<int>("fancier");
    QTest::addColumn<QString>("lastBand");
    QTest::addColumn<QString>("lastColor");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected"); // "r,c=text"

    // Wraps QTest::newRow so that each case fits on one call with its six values in column order.
    auto row = [](const char* name, int fancier, const QString& lastBand, const QString& lastColor,
                  const QStringList& script, const QStringList& expected) {
        QTest::newRow(name) << fancier << lastBand << lastColor << script << expected;
    };
    // The screen text that the rows below expect the grid to fill in as the default country.
    const QString be = Translate(41);
    // With "1234567000" as the last band, typing "89" and pressing Enter gives "1234567089": the
    // typed digits replace the tail. Row 1 then gets the default country and year, and the new row
    // 2 is numbered "2".
    row("short band completed, defaults on row 1", 1, "1234567000", "",
        {"!1,3", "type:89", "enter"}, {"1,3=1234567089", "1,1=" + be, "1,2=" + kYear, "2,0=2"});
    // Typed letters come out in upper case, and a full ten-character band is kept as typed, not
    // completed.
    row("ten characters stay", 1, "9999999999", "", {"!1,3", "type:be12345678", "@1,4"},
        {"1,3=BE12345678"});
    // Only the first ten of the twelve typed digits remain.
    row("cut at ten while typing", 1, "", "", {"!1,3", "type:123456789012"}, {"1,3=1234567890"});
    // Enter on an empty band moves to row 2, where "12" stays as typed even though a last band was
    // set.
    row("after an empty band no completion", 1, "1234567000", "",
        {"!1,3", "enter", "type:12", "@2,4"}, {"1,3=", "2,3=12"});
    // Non-digits are dropped from "2x0a24", which leaves 2024; its last two digits give "24".
    row("year: digits only, last two kept", 1, "", "", {"!1,2", "type:2x0a24", "@1,3"}, {"1,2=24"});
    // Enter copies row 1's country and year to row 2. Both single digits are completed against the
    // all-zero last band.
    row("later rows copy country and year", 1, "0000000000", "",
        {"!1,1", "type:nl", "!1,2", "type:19", "!1,3", "type:5", "enter", "type:6", "enter"},
        {"1,1=NL", "1,2=19", "1,3=0000000005", "2,1=NL", "2,2=19", "2,3=0000000006"});
    // Four letters typed keep the last three, so "abcd" gives "BCD".
    row("country keeps its last three", 1, "", "", {"!1,1", "type:abcd", "@1,2"}, {"1,1=BCD"});
    // "rd" replaces the tail of the last colour "BLUE" to give "BLRD". The row has no band, so no
    // default country appears.
    row("colour completed from the last one", 1, "", "BLUE", {"!1,4", "type:rd", "@1,5"},
        {"1,4=BLRD", "1,1="});
    // Six letters keep the first four, with no completion.
    row("colour of six keeps four", 1, "", "BLUE", {"!1,4", "type:abcdef", "@1,5"}, {"1,4=ABCD"});
    // Once the row has a band, leaving the colour cell fills in the default country and year.
    row("colour with a band takes the defaults", 1, "", "",
        {"!1,3", "type:1234567890", "!1,4", "type:r", "@1,5"},
        {"1,4=R", "1,1=" + be, "1,2=" + kYear});
    row("backspace", 1, "", "", {"!1,1", "type:abc", "bs"}, {"1,1=AB"});
    // A click on column 5 shows a screen text and a click on column 7 shows "X".
    row("toggles", 1, "", "", {"click:1,5", "click:1,7"}, {"1,5=" + Translate(68), "1,7=X"});
    // A second click on the same cell clears it again.
    row("toggles back", 1, "", "", {"click:1,5", "click:1,5", "click:1,7", "click:1,7"},
        {"1,5=", "1,7="});
    // With the fancier hidden, typing and Enter change nothing, not even the defaults.
    row("no fancier: typing refused", 0, "", "", {"!1,3", "type:123", "enter"}, {"1,3=", "1,1="});
    row("no fancier: toggles work", 0, "", "", {"click:1,7"}, {"1,7=X"});
    row("other columns ignore typing", 1, "", "", {"!1,6", "type:ab"}, {"1,6="});
}

void TestPigeonGrid::keystrokes()
{
    QFETCH(int, fancier);
    QFETCH(QString, lastBand);
    QFETCH(QString, lastColor);
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    PigeonGrid grid;
    // The int column is turned back into the flag here.
    grid.setFancierShown(fancier != 0);
    // Set before the script runs, because completion of bands and colours reads these last
    // entries.
    grid.setLastEntries(lastBand, lastColor);
    play(grid, script);
    for (const QString& e : expected) {
        // "r,c=text" is split at '=': the part before gives the coordinates, and the part after is
        // the expected text, which may be empty.
        const QStringList rc = e.section('=', 0, 0).split(',');
        QCOMPARE(grid.cell(rc[0].toInt(), rc[1].toInt()), e.section('=', 1));
    }
    // None of the keystroke cases may raise a message box.
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestPigeonGrid::enterAddsANumberedRowAndDuplicatesStay()
{
    PigeonGrid grid;
    grid.setFancierShown(true);
    play(grid, {"!1,3", "type:1234567890", "enter"});
    // Row 1 holds the band and row 2 is new and current, so with row 0 the grid has 3 rows.
    QCOMPARE(grid.Rows(), 3);
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.cell(2, 0), QString("2"));
    // The same band again on row 2: refused, the row stays current.
    play(grid, {"type:1234567890", "enter"});
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Rows(), 3);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    // The message names the band by country, year and number written together, with no separator.
    const QString key = Translate(41) + kYear + "1234567890";
    QCOMPARE(MessageBoxes::shown().constFirst().prompt,
             "Fed. band " + key + " already used by this fancier in row 1");
    QCOMPARE(MessageBoxes::shown().constFirst().title, Translate(37));
    // Another year makes it another band.
    play(grid, {"!2,2", "type:99", "enter"});
    QCOMPARE(grid.Row(), 3);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    // A band is the number it is: written without its leading zeros it is the same band.
    for (const int r : {3, 4}) {
        // Grows the grid one row at a time so that row r exists before its cells are set.
        grid.SetRows(r + 1);
        grid.setCell(r, PigeonGrid::Country, "BE");
        grid.setCell(r, PigeonGrid::Year, "26");
    }
    grid.setCell(3, PigeonGrid::Band, "0007777771");
    grid.setCell(4, PigeonGrid::Band, "7777771");
    // CheckBandInList is expected to return true when it finds the duplicate. Its message points
    // at row 3, because "0007777771" and "7777771" have the same value.
    QVERIFY(grid.CheckBandInList(4, "title"));
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QVERIFY(
        MessageBoxes::shown().constLast().prompt.endsWith("already used by this fancier in row 3"));
}

void TestPigeonGrid::generateBands_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("existing"); // bands already on rows 1..
    QTest::addColumn<QStringList>("bands");    // every band afterwards, in row order
    QTest::addColumn<int>("messages");
    // The non-digit prefix "BE-" is kept, and the number is zero-filled so that each band is ten
    // characters: "BE-" plus seven digits.
    QTest::newRow("prefix") << "BE-12"
                            << "14" << QStringList{}
                            << QStringList{"BE-0000012", "BE-0000013", "BE-0000014"} << 0;
    // With no prefix the numbers are zero-filled to ten digits.
    QTest::newRow("zero filled") << "5"
                                 << "7" << QStringList{}
                                 << QStringList{"0000000005", "0000000006", "0000000007"} << 0;
    // The eight-letter prefix leaves two digit places, so only the last two digits of 12345 and
    // 12346 remain: "45" and "46".
    QTest::newRow("too many digits")
        << "ABCDEFGH12345"
        << "12346" << QStringList{} << QStringList{"ABCDEFGH45", "ABCDEFGH46"} << 0;
    // An empty from, a to below from, a zero to, or a ten-character prefix with no room for digits
    // all produce no rows and no message.
    QTest::newRow("to below from") << "9"
                                   << "3" << QStringList{} << QStringList{} << 0;
    QTest::newRow("empty from") << ""
                                << "3" << QStringList{} << QStringList{} << 0;
    QTest::newRow("zero to") << "4"
                             << "0" << QStringList{} << QStringList{} << 0;
    QTest::newRow("prefix leaves no room") << "ABCDEFGHIJ1"
                                           << "2" << QStringList{} << QStringList{} << 0;
    // Existing bands 6 and 8 stay in rows 1 and 2. Only 5 and 7 are added after them, with one
    // message for each band skipped.
    QTest::newRow("duplicates skipped")
        << "5"
        << "8" << QStringList{"0000000006", "0000000008"}
        << QStringList{"0000000006", "0000000008", "0000000005", "0000000007"} << 2;
}

void TestPigeonGrid::generateBands()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, bands);
    QFETCH(int, messages);
    PigeonGrid grid;
    grid.setFancierShown(true);
    // The existing bands are typed into column 3 of row 1, and each Enter moves down a row.
    grid.SetCurrent(1, 3);
    for (const QString& band : existing)
        play(grid, {"type:" + band, "enter"});
    // Existing rows carry the default country and year, as generated rows do.
    for (int r = 1; r <= existing.size(); ++r)
        QCOMPARE(grid.cell(r, 1), Translate(41));
    // Clears the boxes from typing so that the count covers GenerateBands alone.
    MessageBoxes::reset();
    grid.GenerateBands(from, to);
    QStringList found;
    // Each row from 1 that has a band must carry its own row number in column 0 and the current
    // year.
    for (int r = 1; r < grid.Rows(); ++r) {
        if (!grid.cell(r, 3).isEmpty()) {
            found << grid.cell(r, 3);
            QCOMPARE(grid.cell(r, 0), QString::number(r));
            QCOMPARE(grid.cell(r, 2), kYear);
        }
    }
    QCOMPARE(found, bands);
    QCOMPARE(MessageBoxes::shown().size(), messages);
    // The last row stays empty, as the end marker of the list.
    QVERIFY(grid.cell(grid.Rows() - 1, 3).isEmpty()); // an empty row ends the list
}

QTEST_GUILESS_MAIN(TestPigeonGrid)
#include "tst_pigeongrid.moc"
