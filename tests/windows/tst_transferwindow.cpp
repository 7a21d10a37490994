// The transfer window as PLOMAR shows it: captions, the busy state, browsing, the pigeon
// grid's entry rules through the view, a combine of three fanciers, the linked count.
#include "Emulator.h"
#include "Fixtures.h"
#include "TestDatabase.h"
#include "platform/MessageBox.h"
#include "shell/Translate.h"
#include "transfer/ui/TransferWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

class TestTransferWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void captionsAndBusyState();
    void browseEditAndCombine();
    void sendToTheClockAndCancel();
};

void TestTransferWindow::captionsAndBusyState()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    TransferWindow w(t.db(), TransferNames::Plomar(), [](int n) { return Translate(n); });
    w.show();
    QCOMPARE(w.objectName(), QString("frmkorvane"));
    QCOMPARE(w.windowTitle(), QString("Valdor - Club Administrator"));
    const QList<QPair<QString, int>> captions = {
        {"Command1_0", 75}, {"Command1_1", 76}, {"Command1_5", 77}, {"Command2_0", 49},
        {"Command2_1", 48}, {"Command2_2", 27}, {"Command2_3", 6},  {"Command4_0", 78},
        {"Command4_1", 79}, {"Command4_2", 80}};
    for (const auto& [name, number] : captions)
        QCOMPARE(FindButton(w, name)->text(), Translate(number));
    QCOMPARE(w.findChild<QGroupBox*>("Frame1_2")->title(), Translate(66));
    QCOMPARE(w.findChild<QCheckBox*>("Check1")->text(), Translate(74));
    QCOMPARE(w.findChild<QLabel*>("Label1_4")->text(), Translate(8));
    auto* pigeons = w.findChild<QTableView*>("DBGrid2");
    QCOMPARE(pigeons->model()->headerData(1, Qt::Horizontal).toString(), Translate(35));
    // PLOMAR browses and searches here; its fancier window edits.
    for (int i : {2, 3, 4, 6})
        QVERIFY(!FindButton(w, QString("Command1_%1").arg(i))->isVisible());

    w.DisableControls();
    for (int i = 0; i < 7; ++i)
        QVERIFY(!FindButton(w, QString("Command1_%1").arg(i))->isEnabled());
    QVERIFY(FindButton(w, "Command2_2")->isEnabled());
    QVERIFY(!FindButton(w, "Command2_3")->isEnabled());
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.CancelRequested);
    QVERIFY(w.isVisible()); // Esc cancels a transfer, it does not close the window
    w.EnableControls();
    QVERIFY(FindButton(w, "Command1_5")->isEnabled());
    QVERIFY(!FindButton(w, "Command1_0")->isEnabled()); // the only fancier: no Previous, no Next
    QVERIFY(!FindButton(w, "Command1_1")->isEnabled());
    QTest::mouseClick(FindButton(w, "Command2_3"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

void TestTransferWindow::browseEditAndCombine()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    AddFancier(t.db(), 2, "22222222", "Claes");
    AddFancier(t.db(), 3, "33333333", "Maes");
    AddFancier(t.db(), 4, "44444444", "Peeters");
    QVERIFY(t.db().exec("INSERT INTO pigeons (fancier, country, year, band, elcode) "
                        "VALUES (2, 'BE', '25', '0001234567', '0A0B0C0D')"));
    TransferWindow w(t.db(), TransferNames::Plomar(), [](int n) { return Translate(n); });
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* name = w.findChild<QLineEdit*>("Text1_0");
    auto* linked = w.findChild<QLabel*>("Label1_6");
    QCOMPARE(name->text(), QString("Aerts"));
    QTest::mouseClick(FindButton(w, "Command1_0"), Qt::LeftButton); // at the first: stays
    QVERIFY(!FindButton(w, "Command1_0")->isEnabled());
    QTest::mouseClick(FindButton(w, "Command1_1"), Qt::LeftButton);
    QCOMPARE(name->text(), QString("Claes"));
    QCOMPARE(linked->text(), Translate(82) + " :  1");

    // A new pigeon typed into the grid's last row: the band is completed on leaving it.
    auto* grid = w.findChild<QTableView*>("DBGrid2");
    QVERIFY(grid->isVisible());
    const int r = grid->model()->rowCount() - 1;
    grid->setCurrentIndex(grid->model()->index(0, PigeonModel::Band)); // through the stored band
    grid->setCurrentIndex(grid->model()->index(r, PigeonModel::Band));
    QVERIFY(grid->model()->setData(grid->model()->index(r, PigeonModel::Band), "568"));
    grid->setCurrentIndex(grid->model()->index(r, PigeonModel::ElBand)); // leaves the band cell
    QVERIFY(grid->model()->setData(grid->model()->index(r, PigeonModel::ElBand), "1A1B1C1D"));
    grid->setCurrentIndex(grid->model()->index(r, PigeonModel::Sex));
    QCOMPARE(t.db().scalar("SELECT band FROM pigeons WHERE elcode = '1A1B1C1D'").toString(),
             QString("0001234568"));
    QCOMPARE(linked->text(), Translate(82) + " :  2"); // the count follows

    // Esc in the dialog adds no combine.
    w.setAskText([](const QString&) { return std::optional<QString>(); });
    QTest::mouseClick(FindButton(w, "Command4_0"), Qt::LeftButton);
    QCOMPARE(t.db().scalar("SELECT count(*) FROM combine").toInt(), 0);

    // A combine of three fanciers, then a fourth is refused.
    QString askedUnder;
    w.setAskText([&askedUnder](const QString& title) {
        askedUnder = title;
        return std::optional<QString>("De Vliegers");
    });
    QTest::mouseClick(FindButton(w, "Command4_0"), Qt::LeftButton);
    QCOMPARE(askedUnder, FindButton(w, "Command4_0")->text()); // the dialog names what it asks
    auto* combines = w.findChild<QTableView*>("DBGrid1_1");
    QCOMPARE(combines->model()->rowCount(), 1);
    combines->setCurrentIndex(combines->model()->index(0, 0));
    QTest::mouseClick(FindButton(w, "Command1_0"), Qt::LeftButton); // back to Aerts
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(FindButton(w, "Command4_1"), Qt::LeftButton);
        QTest::mouseClick(FindButton(w, "Command1_1"), Qt::LeftButton);
    }
    auto* members = w.findChild<QListWidget*>("List1");
    QCOMPARE(members->count(), 3);
    QCOMPARE(members->item(0)->text(), QString("Aerts"));
    QTest::mouseClick(FindButton(w, "Command4_1"), Qt::LeftButton);
    QCOMPARE(MessageBoxes::shown().constLast().prompt, Translate(83));
    QCOMPARE(members->count(), 3);
    // PLOMAR shows its fanciers here; they are changed in the fancier window.
    QVERIFY(name->isReadOnly());
}

void TestTransferWindow::sendToTheClockAndCancel()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    QVERIFY(t.db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) "
                        "VALUES (1, 'BE', '25', '0001234567', 'F', '0A0B0C0D')"));
    {
        Emulator clock({});
        QVERIFY2(clock.started(), qPrintable(clock.error()));
        TransferWindow w(t.db(), TransferNames::Plomar(), [](int n) { return Translate(n); });
        w.show();
        QTest::mouseClick(FindButton(w, "Command2_1"), Qt::LeftButton);
        // The five badge rows are blank: no badge goes, so the clock keeps the badges it has.
        QCOMPARE(w.findChild<QLabel*>("LabelStatus")->text(),
                 QString("Sent to the clock: the fancier and 1 pigeon."));
        QVERIFY(clock.transcript().filter("VALDAR ESC 8").isEmpty());
        QVERIFY(FindButton(w, "Command2_1")->isEnabled());
        QVERIFY(!FindButton(w, "Command2_2")->isEnabled()); // nothing runs: nothing to cancel
        QCOMPARE(clock.transcript().filter("VALDAR RECORD").size(),
                 1 + 1 + 1); // fancier, count, pigeon
        // And back: the clock's fancier and pigeon replace the shown ones, after the question.
        MessageBoxes::setNextAnswer(MsgAnswer::Yes);
        QTest::mouseClick(FindButton(w, "Command2_0"), Qt::LeftButton);
        QCOMPARE(w.findChild<QLabel*>("LabelStatus")->text(),
                 QString("Read from the clock and stored: Aerts with 1 pigeon."));
        QCOMPARE(w.findChild<QLineEdit*>("Text1_3")->text(), QString("11111111"));
        QCOMPARE(t.db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 1);
    }
    // A clock that never answers: Cancel ends the wait and the window is idle again.
    Emulator silent({"--valdar-silent"});
    QVERIFY2(silent.started(), qPrintable(silent.error()));
    TransferWindow w(t.db(), TransferNames::Plomar(), [](int n) { return Translate(n); });
    w.show();
    bool cancelEnabled = false;
    QString waiting;
    QTimer::singleShot(1700, [&] {
        waiting = w.findChild<QLabel*>("LabelStatus")->text(); // how long it has waited
        cancelEnabled =
            FindButton(w, "Command2_2")->isEnabled() && !FindButton(w, "Command2_3")->isEnabled();
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    QTest::mouseClick(FindButton(w, "Command2_1"), Qt::LeftButton);
    QVERIFY(cancelEnabled);
    QVERIFY2(waiting.endsWith("s)"), qPrintable(waiting));
    QVERIFY(w.CancelRequested);
    QVERIFY(FindButton(w, "Command2_3")->isEnabled());
    QCOMPARE(w.findChild<QLabel*>("LabelStatus")->text(),
             QString("Stopped. The clock acknowledged nothing."));
}

QTEST_MAIN(TestTransferWindow)
#include "tst_transferwindow.moc"
