// Korvane's main window: the transfer window on its own database with the antenna buttons
// under the pigeon grid, clicked as a user clicks them, against the emulated antenna.
#include "Emulator.h"
#include "Fixtures.h"
#include "KorvaneDatabase.h"
#include "korvane/ui/AntennaButtons.h"
#include "platform/MessageBox.h"
#include "transfer/ui/TransferWindow.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{

// Reads the Band column of one row from the window's pigeon model as text. Called for each row in
// turn, it gives the bands that are left after a delete, in grid order.
QString band(TransferWindow& w, int row)
{
    return w.pigeons().cell(row, PigeonModel::Band);
}
} // namespace

// Runs each test against a database file rebuilt by init. That file holds one fancier with three
// bands, 0000000001 to 0000000003, none with a chip. cleanup closes the database, so the next init
// can delete the file and start over.
class TestKorvaneWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void captionsAndButtons();
    void deleteKeepsTheCursorNear_data();
    void deleteKeepsTheCursorNear();
    void oneThenContinuousAndEsc();
    void typedFancierIsSavedDiscardedOrKept_data();
    void typedFancierIsSavedDiscardedOrKept();
    void shortBandFromThisFanciersLastBand();
    void theFirstFancierShownLendsHisLastBand();
    void previousAndNextAfterNew();

private:
    // One folder for the whole test object; init removes and recreates the database file in it
    // before every test.
    QTemporaryDir m_dir;
    // Id of the fancier that init inserts; the navigation tests compare SelectedFancierId against
    // it.
    int m_fancier = 0;
    // Reopened by every init and closed by every cleanup; its Db and Translate feed every window
    // built here.
    KorvaneDatabase m_korvane;
};

void TestKorvaneWindow::init()
{
    // The shown() counts checked below assume that nothing has been recorded yet, so the record is
    // cleared before each test.
    MessageBoxes::reset();
    m_korvane.Db.close();
    // The old file is removed after closing, so Start builds the three-band fixture from empty
    // rather than reopening the last test's rows.
    QFile::remove(m_dir.filePath("dvb.db"));
    const Status started = m_korvane.Start(m_dir.filePath("dvb.db"));
    // Without a database no test can run, so a failed Start ends the whole run instead of failing
    // one test.
    if (!started)
        qFatal("%s", qPrintable(started.message));
    QString error;
    m_fancier =
        m_korvane.Db.insertReturningId("INSERT INTO liefhebber (naam) VALUES ('Karel')", {}, &error)
            .toInt();
    // The band is the number appended to nine zeros, for example i = 2 gives 0000000002. An
    // elbadge of one space is the "no chip yet" value that the chip test later expects to find
    // unchanged.
    for (int i = 1; i <= 3; ++i)
        m_korvane.Db.exec("INSERT INTO ringen (liefhebber, land, jaar, ring, geslacht, elbadge) "
                          "VALUES (?, 'BE', '26', ?, ' ', ' ')",
                          {m_fancier, QStringLiteral("000000000%1").arg(i)});
}

void TestKorvaneWindow::cleanup()
{
    m_korvane.Db.close();
}

void TestKorvaneWindow::captionsAndButtons()
{
    // The lambda sends caption numbers through the database's own text table, so captions follow
    // whatever that table holds.
    TransferWindow w(m_korvane.Db, TransferNames::Korvane(),
                     [this](int n) { return m_korvane.Translate(n); });
    AntennaButtons antenna(w);
    w.show();
    QCOMPARE(w.objectName(), QString("frminvoer"));
    QCOMPARE(w.windowTitle(), "Valdor - " + m_korvane.Translate(5));
    // Each button's object name is paired with the text number its caption must show; for example
    // Command3_0 must read Translate(24).
    const QList<QPair<QString, int>> captions = {{"Command3_0", 24}, {"Command3_1", 10},
                                                 {"Command3_2", 2},  {"Command3_3", 12},
                                                 {"Command1_2", 22}, {"Command1_4", 14}};
    for (const auto& [name, number] : captions) {
        QCOMPARE(FindButton(w, name)->text(), m_korvane.Translate(number));
        QVERIFY(FindButton(w, name)->isVisible());
    }
    // Auto has no effect, and says so by never being enabled.
    QVERIFY(!FindButton(w, "Command3_2")->isEnabled());
    // EnableControls recomputes enabled states. Command3_2 must stay off after it, while
    // Command3_0 comes on.
    w.EnableControls();
    QVERIFY(!FindButton(w, "Command3_2")->isEnabled());
    QVERIFY(FindButton(w, "Command3_0")->isEnabled());
    // Label3 is hidden while idle; the chip test shows it only during continuous reading.
    QVERIFY(!w.findChild<QLabel*>("Label3")->isVisible());
}

void TestKorvaneWindow::deleteKeepsTheCursorNear_data()
{
    // Each row gives the grid row to select, the answer to the confirmation, the bands expected to
    // remain, and the grid row the cursor must end on.
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("cursor");
    // Deleting row 0 of three keeps the cursor on row 0, which now holds 0000000002.
    QTest::newRow("the first row") << 0 << true << QStringList{"0000000002", "0000000003"} << 0;
    // Deleting the last row (2) leaves two rows, so the cursor moves back to the new last row, 1.
    QTest::newRow("the last row") << 2 << true << QStringList{"0000000001", "0000000002"} << 1;
    QTest::newRow("answered No") << 1 << false
                                 << QStringList{"0000000001", "0000000002", "0000000003"} << 1;
}

void TestKorvaneWindow::deleteKeepsTheCursorNear()
{
    QFETCH(int, row);
    QFETCH(bool, yes);
    QFETCH(QStringList, left);
    QFETCH(int, cursor);
    TransferWindow w(m_korvane.Db, TransferNames::Korvane(),
                     [this](int n) { return m_korvane.Translate(n); });
    AntennaButtons antenna(w);
    w.show();
    QTableView* grid = w.pigeonGrid();
    // The delete acts on the grid's current row, so the selection is set through the current
    // index.
    grid->setCurrentIndex(grid->model()->index(row, PigeonModel::Band));
    // The queued answer is taken by the confirmation that Command3_3 raises before anything is
    // removed.
    MessageBoxes::setNextAnswer(yes ? MsgAnswer::Yes : MsgAnswer::No);
    QTest::mouseClick(FindButton(w, "Command3_3"), Qt::LeftButton);
    QCOMPARE(MessageBoxes::shown().size(), 1); // asked first
    QStringList bands;
    for (int r = 0; r < w.pigeons().pigeons(); ++r)
        bands << band(w, r);
    QCOMPARE(bands, left);
    // The table's row count must match the grid's, so a Yes has to delete from ringen and not only
    // from the model.
    QCOMPARE(m_korvane.Db.scalar("SELECT count(*) FROM ringen").toInt(), int(left.size()));
    QCOMPARE(grid->currentIndex().row(), cursor);
}

void TestKorvaneWindow::oneThenContinuousAndEsc()
{
    QTemporaryDir dir;
    QFile chips(dir.filePath("chips.txt"));
    QVERIFY(chips.open(QIODevice::WriteOnly));
    // After the second line the emulator has no more chips to offer. The grid keeps eight
    // characters of each chip line: 0A0B0C0D0E shows as 0A0B0C0D.
    chips.write("0A0B0C0D0E\n0B0C0D0E0F\n"); // two chips, then nobody holds a pigeon
    chips.close();
    Emulator clock({"--chips", chips.fileName(), "--chip-wait", "50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    TransferWindow w(m_korvane.Db, TransferNames::Korvane(),
                     [this](int n) { return m_korvane.Translate(n); });
    AntennaButtons antenna(w);
    antenna.setReadLimit(300);
    w.show();
    QTableView* grid = w.pigeonGrid();

    // One on the second pigeon.
    grid->setCurrentIndex(grid->model()->index(1, PigeonModel::Country));
    QTest::mouseClick(FindButton(w, "Command3_0"), Qt::LeftButton);
    // No message box means the read stored a chip without an error.
    QVERIFY(MessageBoxes::shown().isEmpty());
    QCOMPARE(w.pigeons().cell(1, PigeonModel::ElBand), QString("0A0B0C0D"));
    // Label1_6 counts the stored chips: ":  1" after this read, ":  2" after the continuous run.
    QVERIFY(w.findChild<QLabel*>("Label1_6")->text().endsWith(":  1"));
    QVERIFY(!w.findChild<QLabel*>("Label3")->isVisible());

    // Continuous: the first pigeon takes the next chip, the third waits until Esc.
    bool busyMeanwhile = false, labelMeanwhile = false;
    int rowMeanwhile = -1;
    // After 1200 ms the timer records the window's state and presses Esc on the grid. That Esc is
    // the only thing that ends the run and lets the click below return.
    QTimer::singleShot(1200, [&] {
        // While reading: navigation (Command1_1) and delete are off, cancel (Command2_2) is on,
        // and the grid cannot be edited.
        busyMeanwhile = !FindButton(w, "Command1_1")->isEnabled() &&
                        !FindButton(w, "Command3_3")->isEnabled() &&
                        FindButton(w, "Command2_2")->isEnabled() &&
                        grid->editTriggers() == QAbstractItemView::NoEditTriggers;
        labelMeanwhile = w.findChild<QLabel*>("Label3")->isVisible();
        rowMeanwhile = grid->currentIndex().row();
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    QTest::mouseClick(FindButton(w, "Command3_1"), Qt::LeftButton);
    QVERIFY(busyMeanwhile);
    QVERIFY(labelMeanwhile);
    // Row 0 takes the next chip. Row 1 already holds a chip from the single read, so the wait
    // lands on row 2.
    QCOMPARE(rowMeanwhile, 2); // the pigeon whose chip is wanted
    QCOMPARE(w.pigeons().cell(0, PigeonModel::ElBand), QString("0B0C0D0E"));
    // Row 2 still has the one-space value init gave it, because Esc came before any chip.
    QCOMPARE(w.pigeons().cell(2, PigeonModel::ElBand), QString(" "));
    // The count is taken in the database, proving that both chips were written to ringen and not
    // only to the model.
    QCOMPARE(
        m_korvane.Db.scalar("SELECT count(*) FROM ringen WHERE length(trim(elbadge)) = 8").toInt(),
        2);
    // Idle again: nothing to cancel, everything else usable, the label gone.
    QVERIFY(!FindButton(w, "Command2_2")->isEnabled());
    QVERIFY(FindButton(w, "Command3_1")->isEnabled());
    QVERIFY(!w.findChild<QLabel*>("Label3")->isVisible());
    QVERIFY(w.findChild<QLabel*>("Label1_6")->text().endsWith(":  2"));
    QVERIFY(w.isVisible()); // Esc cancels; it does not close the window
}

void TestKorvaneWindow::typedFancierIsSavedDiscardedOrKept_data()
{
    // The answer is stored as an int and cast back to MsgAnswer in the test.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("stored"); // Karel's name afterwards
    QTest::addColumn<QString>("shown");  // the fancier shown afterwards
    // Save writes the typed name and moves on. Discard moves on without writing it. Cancel writes
    // nothing and leaves the typed text in place.
    QTest::newRow("Save") << int(MsgAnswer::Save) << "Karel Smet"
                          << "Zeno";
    QTest::newRow("Discard") << int(MsgAnswer::Discard) << "Karel"
                             << "Zeno";
    QTest::newRow("Cancel") << int(MsgAnswer::Cancel) << "Karel"
                            << "Karel Smet";
}

void TestKorvaneWindow::typedFancierIsSavedDiscardedOrKept()
{
    QFETCH(int, answer);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // A second fancier gives Next somewhere to go.
    QVERIFY(m_korvane.Db.exec("INSERT INTO liefhebber (naam) VALUES ('Zeno')"));
    TransferWindow w(m_korvane.Db, TransferNames::Korvane(),
                     [this](int n) { return m_korvane.Translate(n); });
    w.show();
    auto* name = w.findChild<QLineEdit*>("Text1_0");
    QCOMPARE(name->text(), QString("Karel"));
    // Editing the name makes the form unsaved, so Next must ask before leaving.
    name->setText("Karel Smet");
    MessageBoxes::setNextAnswer(MsgAnswer(answer));
    QTest::mouseClick(FindButton(w, "Command1_1"), Qt::LeftButton); // Next
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().constFirst().buttons, MsgButtons::SaveDiscardCancel);
    QCOMPARE(
        m_korvane.Db.scalar("SELECT naam FROM liefhebber WHERE id = ?", {m_fancier}).toString(),
        stored);
    // The edit shows the next fancier's name after Save or Discard, or the typed text after
    // Cancel.
    QCOMPARE(name->text(), shown);
}

void TestKorvaneWindow::shortBandFromThisFanciersLastBand()
{
    // Zeno's bands begin 555; Karel's pigeons (0000000001 to 3) do not lend him theirs.
    QString error;
    // This second fancier's only band starts with 555 and is the newest band in the table.
    // Visiting him first checks that his band does not become the template for the first fancier.
    const int zeno =
        m_korvane.Db.insertReturningId("INSERT INTO liefhebber (naam) VALUES ('Zeno')", {}, &error)
            .toInt();
    QVERIFY(
        m_korvane.Db.exec("INSERT INTO ringen (liefhebber, land, jaar, ring, geslacht, elbadge) "
                          "VALUES (?, 'NL', '26', '5551234567', ' ', ' ')",
                          {zeno}));
    TransferWindow w(m_korvane.Db, TransferNames::Korvane(),
                     [this](int n) { return m_korvane.Translate(n); });
    w.show();
    QTest::mouseClick(FindButton(w, "Command1_1"), Qt::LeftButton); // Next: Zeno
    QCOMPARE(w.form().SelectedFancierId, zeno);
    // Command1_0 (Previous) returns to the first fancier.
    QTest::mouseClick(FindButton(w, "Command1_0"), Qt::LeftButton); // back to Karel
    QCOMPARE(w.form().SelectedFancierId, m_fancier);
    // An index equal to the row count is the slot after the last pigeon; setData there adds a new
    // pigeon.
    const int row = w.pigeons().pigeons();
    // A short band keeps the leading digits of this fancier's last band, 0000000003, and ends with
    // the typed digits: "7" becomes 0000000007.
    QVERIFY(w.pigeons().setData(w.pigeons().index(row, PigeonModel::Band), "7"));
    QCOMPARE(w.pigeons().cell(row, PigeonModel::Band), QString("0000000007"));
}

void TestKorvaneWindow::theFirstFancierShownLendsHisLastBand()
{
    // The program starts on Karel, whose bands begin 555: a short band completes from his
    // last band, not from the twenty zeros of a fancier without bands.
    QVERIFY(m_korvane.Db.exec("UPDATE ringen SET ring = '555' || substr(ring, 4)"));
    TransferWindow w(m_korvane.Db, TransferNames::Korvane(),
                     [this](int n) { return m_korvane.Translate(n); });
    // The window is never shown. StartEntries, called with a fixed date, sets the entry year to
    // "26", so the result does not depend on today's date.
    KorvaneStart::StartEntries(w.form(), QDate(2026, 5, 1));
    QCOMPARE(w.form().EntryYear, QString("26"));
    const int row = w.pigeons().pigeons();
    QVERIFY(w.pigeons().setData(w.pigeons().index(row, PigeonModel::Band), "7"));
    // The last band, 5550000003, lends its leading 555000000, and "7" completes it as 5550000007.
    QCOMPARE(w.pigeons().cell(row, PigeonModel::Band), QString("5550000007"));
}

void TestKorvaneWindow::previousAndNextAfterNew()
{
    // Each of Previous and Next is disabled at its own end of the list only: with no fancier
    // shown (after New) both lead back into it.
    QString error;
    // The second fancier is inserted last, so he is the end of the list for Next.
    const int zeno =
        m_korvane.Db.insertReturningId("INSERT INTO liefhebber (naam) VALUES ('Zeno')", {}, &error)
            .toInt();
    TransferWindow w(m_korvane.Db, TransferNames::Korvane(),
                     [this](int n) { return m_korvane.Translate(n); });
    w.show();
    QVERIFY(!FindButton(w, "Command1_0")->isEnabled()); // Karel, the first
    QVERIFY(FindButton(w, "Command1_1")->isEnabled());
    // New (Command1_2) clears the selection to id 0, which is on neither end of the list.
    QTest::mouseClick(FindButton(w, "Command1_2"), Qt::LeftButton); // New
    QCOMPARE(w.form().SelectedFancierId, 0);
    QVERIFY(FindButton(w, "Command1_0")->isEnabled());
    QVERIFY(FindButton(w, "Command1_1")->isEnabled());
    QTest::mouseClick(FindButton(w, "Command1_1"), Qt::LeftButton); // Next: the first
    QCOMPARE(w.form().SelectedFancierId, m_fancier);
    QTest::mouseClick(FindButton(w, "Command1_1"), Qt::LeftButton); // Next: Zeno, the last
    QCOMPARE(w.form().SelectedFancierId, zeno);
    QVERIFY(FindButton(w, "Command1_0")->isEnabled());
    // At the last fancier only Next is disabled; Previous stays usable.
    QVERIFY(!FindButton(w, "Command1_1")->isEnabled());
}

QTEST_MAIN(TestKorvaneWindow)
#include "tst_korvanewindow.moc"
