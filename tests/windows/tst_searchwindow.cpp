/*
 * Drives the fancier search dialog and the one-line text prompt through simulated keys and clicks
 * against a test database holding four fanciers. Each case builds a fresh database and window and
 * finds controls by object name. It then checks the text box, the ids left in the model in row
 * order, and the chosen id or answer. The data-driven mode cases show that the list follows each
 * keystroke, that keys a mode refuses never reach the box, and that rows come back in name order
 * whatever the mode.
 */
#include "Fixtures.h"
#include "TestDatabase.h"
#include "records/ui/FancierSearch.h"
#include "records/ui/TextPrompt.h"
#include "shell/Translate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

namespace
{
// Reads the id column row by row, so comparisons check the order as well as which fanciers are
// listed.
QStringList shownIds(FancierSearch& w)
{
    QStringList ids;
    for (int row = 0; row < w.model()->rowCount(); ++row)
        ids << w.model()->record(row).value("id").toString();
    return ids;
}

// Licences are picked so that prefix 12 matches ids 1 and 3 and prefix 13 matches only id 2; the
// name of id 15 holds an acute accent, not an apostrophe.
void fill(TestDatabase& t)
{
    AddFancier(t.db(), 1, "12000001", "Jansen");
    AddFancier(t.db(), 2, "13000001", "Peeters");
    AddFancier(t.db(), 3, "12999999", "Aerts");
    AddFancier(t.db(), 15, "15000000", "O´Brien");
}
} // namespace

class TestSearchWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modes_data();
    void modes();
    void backspaceDropsTheLastCharacter();
    void selectReturnsTheCurrentRow();
    void selectWithAnEmptyGrid();
    void enterGoesToSelect();
    void inputDialog();
};

void TestSearchWindow::modes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("label");
    // Rows come back in name order, not licence order: for 12, Aerts (3) precedes Jansen (1)
    // although 12000001 sorts before 12999999.
    QTest::newRow("licence 1 then 2") << 0 << "12"
                                      << "12" << QStringList{"3", "1"} << 31;
    // The letter is dropped, so the box keeps 1, all four licences match, and they are again
    // listed by name.
    QTest::newRow("licence letter refused") << 0 << "1a"
                                            << "1" << QStringList{"3", "1", "15", "2"} << 31;
    QTest::newRow("name") << 1 << "pe"
                          << "pe" << QStringList{"2"} << 32;
    // Typing an apostrophe puts the acute accent into the box, which is what matches O´Brien.
    QTest::newRow("name apostrophe") << 1 << "o'"
                                     << "o´" << QStringList{"15"} << 32;
    QTest::newRow("number") << 2 << "15"
                            << "15" << QStringList{"15"} << 33;
    // A refused letter leaves both the box and the list empty.
    QTest::newRow("number letter refused") << 2 << "x"
                                           << "" << QStringList{} << 33;
}

void TestSearchWindow::modes()
{
    QFETCH(int, mode);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    QFETCH(int, label);
    TestDatabase t;
    fill(t);
    FancierSearch w(t.db(), FancierSearch::Mode(mode));
    w.show();
    // Captions are compared with Translate lookups rather than literal text, so the test follows
    // the caption table.
    QCOMPARE(w.findChild<QLabel*>("Label1_0")->text(), Translate(label));
    QCOMPARE(w.findChild<QPushButton*>("cmdAction_1")->text(), Translate(30));
    QCOMPARE(w.model()->headerData(1, Qt::Horizontal).toString(), Translate(8));
    QCOMPARE(w.model()->headerData(2, Qt::Horizontal).toString(), Translate(9));
    // Mode 2 is exempt because an empty number search lists nobody, as the last data row shows.
    if (mode != 2)
        QCOMPARE(shownIds(w).size(), 4); // an empty search shows everybody
    QTest::keyClicks(w.findChild<QLineEdit*>("Text1"), keys);
    QCOMPARE(w.findChild<QLineEdit*>("Text1")->text(), text);
    QCOMPARE(shownIds(w), ids);
}

void TestSearchWindow::backspaceDropsTheLastCharacter()
{
    TestDatabase t;
    fill(t);
    FancierSearch w(t.db(), FancierSearch::Mode::Licence);
    w.show();
    auto* box = w.findChild<QLineEdit*>("Text1");
    QTest::keyClicks(box, "129");
    QCOMPARE(shownIds(w), QStringList{"3"});
    // With the cursor after the first character, Backspace removes the 1 from the box, not the 9
    // at the end.
    box->setCursorPosition(1);
    QTest::keyClick(box, Qt::Key_Backspace);
    // The query dropped the last character (12), the box its first (29).
    QCOMPARE(shownIds(w), QStringList({"3", "1"}));
    QCOMPARE(box->text(), QString("29"));
}

void TestSearchWindow::selectReturnsTheCurrentRow()
{
    TestDatabase t;
    fill(t);
    FancierSearch w(t.db(), FancierSearch::Mode::Name);
    w.show();
    auto* grid = w.findChild<QTableView*>("DBGrid1");
    grid->selectRow(2); // Aerts, Jansen, O´Brien, Peeters
    QTest::mouseClick(w.findChild<QPushButton*>("cmdAction_1"), Qt::LeftButton);
    // Row 2 in that order is O´Brien, so the chosen id is 15 and the dialog is accepted.
    QCOMPARE(w.chosen(), std::optional<int>(15));
    QCOMPARE(w.result(), int(QDialog::Accepted));

    FancierSearch again(t.db(), FancierSearch::Mode::Name);
    again.show();
    // cmdAction_0 closes without choosing, so a fresh window yields no id.
    QTest::mouseClick(again.findChild<QPushButton*>("cmdAction_0"), Qt::LeftButton);
    QCOMPARE(again.chosen(), std::optional<int>());
}

void TestSearchWindow::selectWithAnEmptyGrid()
{
    TestDatabase t;
    fill(t);
    FancierSearch w(t.db(), FancierSearch::Mode::Name);
    w.show();
    // No name contains zz, so the grid is empty before Select is pressed.
    QTest::keyClicks(w.findChild<QLineEdit*>("Text1"), "zz");
    QCOMPARE(w.model()->rowCount(), 0);
    QTest::mouseClick(w.findChild<QPushButton*>("cmdAction_1"), Qt::LeftButton);
    QCOMPARE(w.chosen(), std::optional<int>());
    // Select with no row still closes the window, just without a chosen id.
    QVERIFY(!w.isVisible());
}

void TestSearchWindow::enterGoesToSelect()
{
    TestDatabase t;
    fill(t);
    FancierSearch w(t.db(), FancierSearch::Mode::Licence);
    w.show();
    // Key events go to the focused widget, so the window must be active before typing.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* box = w.findChild<QLineEdit*>("Text1");
    box->setFocus();
    QTest::keyClicks(box, "13");
    QTest::keyClick(box, Qt::Key_Return);
    // The first Enter only moves focus to Select; the text and the filtered list stay as typed.
    QCOMPARE(QApplication::focusWidget(), w.findChild<QPushButton*>("cmdAction_1"));
    QCOMPARE(box->text(), QString("13"));
    QCOMPARE(shownIds(w), QStringList{"2"});
    // A second Enter presses Select.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.chosen(), std::optional<int>(2));
}

void TestSearchWindow::inputDialog()
{
    TestDatabase t;
    {
        TextPrompt dialog;
        dialog.show();
        auto* box = dialog.findChild<QLineEdit*>("txtRacepoint");
        // Input is capped at 25 characters.
        QCOMPARE(box->maxLength(), 25);
        // Enter on blank text does nothing; Escape leaves without an answer.
        QTest::keyClicks(box, "   ");
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.answer(), std::optional<QString>());
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.answer(), std::optional<QString>());
    }
    TextPrompt dialog;
    dialog.show();
    auto* box = dialog.findChild<QLineEdit*>("txtRacepoint");
    QTest::keyClicks(box, "  d'Hondt ");
    QCOMPARE(box->text(), QString("  d'Hondt ")); // no mask here
    QTest::keyClick(box, Qt::Key_Enter);
    QVERIFY(!dialog.isVisible());
    // The answer is trimmed of the spaces the box kept, and keypad Enter accepts just as Return
    // would.
    QCOMPARE(dialog.answer(), std::optional<QString>("d'Hondt"));
}

QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
