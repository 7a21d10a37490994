/*
 * Drives FancierWindow on a fresh TestDatabase per test through its buttons and line edits,
 * checking what the boxes show, what is stored and which messages MessageBoxes recorded. Boxes are
 * found by the object names Text1_0 onwards, and buttons by names such as cmdAction_0 to
 * cmdAction_4, cmdPrevious and cmdNext. As the tests use them, cmdAction_0 exits, cmdAction_1
 * starts a new fancier, cmdAction_2 saves, cmdAction_3 searches and cmdAction_4 deletes. Answers
 * to questions come from MessageBoxes::setNextAnswer or a handler set for one test, and the search
 * text comes from setAskText.
 */
#include "Fixtures.h"
#include "TestDatabase.h"
#include "platform/MessageBox.h"
#include "records/ui/FancierWindow.h"
#include "shell/Translate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace
{
// Box 0 shows the id, 1 the licence and 2 the name. The result is null when the window has no such
// box.
QLineEdit* box(QWidget& w, int i)
{
    return w.findChild<QLineEdit*>(QString("Text1_%1").arg(i));
}
QPushButton* button(QWidget& w, const QString& name)
{
    QPushButton* b = w.findChild<QPushButton*>(name);
    if (!b)
        qFatal("no button %s", qPrintable(name));
    return b;
}
void click(QWidget& w, const QString& name)
{
    QTest::mouseClick(button(w, name), Qt::LeftButton);
}
// Gives an empty string when no message was shown, so comparisons just fail instead of reading an
// empty list.
QString lastPrompt()
{
    return MessageBoxes::shown().isEmpty() ? QString() : MessageBoxes::shown().constLast().prompt;
}
} // namespace

class TestFancierWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test, because the handler of licenceRefusals refers to that test's window
    // and locals, which are gone once it ends.
    void init() { MessageBoxes::setHandler({}); }
    void opensOnTheSelectedFancier();
    void licenceRefusals_data();
    void licenceRefusals();
    void leavingTheLicenceBoxChecksIt();
    void ownLicenceSavesAndListIsResorted();
    void newFancierStoredAndShownBack();
    void searchByNameKey_data();
    void searchByNameKey();
    void failingSaveIsReported();
    void browsingWithoutFanciers();
    void deleteFancier();
    void failedDeletionIsReported();
    void apostropheSavedThroughTheWindowIsFound();
    void exitAlwaysWorks_data();
    void exitAlwaysWorks();
};

void TestFancierWindow::opensOnTheSelectedFancier()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    AddFancier(t.db(), 2, "22222222", "Maes");
    // Opened on id 2, so the window shows Maes even though Aerts sorts first.
    FancierWindow w(t.db(), 2);
    QCOMPARE(box(w, 0)->text(), QString("2"));
    QCOMPARE(box(w, 2)->text(), QString("Maes"));
    QVERIFY(!box(w, 0)->isEnabled());
    QVERIFY(!w.findChild<QLabel*>("Label3")->isVisible());
    QCOMPARE(w.findChild<QLabel*>("Label1_5")->text(), Translate(16));
    QCOMPARE(button(w, "cmdAction_2")->text(), Translate(20));
    // Typed apostrophes arrive as acute accents.
    w.show();
    box(w, 2)->setFocus();
    // Puts the cursor after "Maes" without selecting, so the typed keys append.
    box(w, 2)->end(false);
    QTest::keyClicks(box(w, 2), "'s");
    QCOMPARE(box(w, 2)->text(), QString("Maes´s"));
}

void TestFancierWindow::licenceRefusals_data()
{
    QTest::addColumn<QString>("licence");
    QTest::addColumn<int>("message");
    // Message 24 is for a licence that is not eight digits, and 22 is for one another fancier
    // already holds.
    QTest::newRow("seven digits") << "1234567" << 24;
    QTest::newRow("a letter") << "1234567a" << 24;
    QTest::newRow("space inside") << "1234 678" << 24;
    QTest::newRow("somebody else's") << "11111111" << 22;
}

void TestFancierWindow::licenceRefusals()
{
    QFETCH(QString, licence);
    QFETCH(int, message);
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts", true, "Brugge");
    AddFancier(t.db(), 2, "22222222", "Maes");
    FancierWindow w(t.db(), 2);
    w.show();
    QString panelDuringMessage;
    // Records what the panel Label3 shows while the message is up, since the panel is hidden again
    // once the message is answered.
    MessageBoxes::setHandler([&](const MsgRequest&) {
        auto* panel = w.findChild<QLabel*>("Label3");
        panelDuringMessage = panel->isVisible() ? panel->text() : QString();
        return MsgAnswer::Ok;
    });
    box(w, 1)->setText(licence);
    // A changed name that must not reach the database after the refusal.
    box(w, 2)->setText("Changed");
    click(w, "cmdAction_2");

    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(lastPrompt(), Translate(message));
    QCOMPARE(MessageBoxes::shown().constLast().title, Translate(23));
    // Each refusal also beeps exactly once.
    QCOMPARE(MessageBoxes::beeps(), 1);
    QCOMPARE(t.db().scalar("SELECT name FROM fanciers WHERE id = 2").toString(), QString("Maes"));
    QVERIFY(!w.findChild<QLabel*>("Label3")->isVisible());
    if (message == 22)
        QCOMPARE(panelDuringMessage,
                 Translate(22) + " !\n11111111\nAerts\nKerkstraat 1 9000 Brugge");
    // Focus goes back to the licence box so it can be corrected.
    QCOMPARE(w.focusWidget(), box(w, 1));
}

void TestFancierWindow::leavingTheLicenceBoxChecksIt()
{
    TestDatabase t;
    FancierWindow w(t.db(), 0);
    w.show();
    // Focus events reach widgets only in the active window, so the check on leaving the box needs
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    box(w, 1)->setFocus();
    QTest::keyClicks(box(w, 1), "12x");
    // Tab focus reason, as when the user tabs out of the box.
    box(w, 2)->setFocus(Qt::TabFocusReason);
    QCOMPARE(lastPrompt(), Translate(24));
    QCOMPARE(QApplication::focusWidget(), box(w, 1));

    MessageBoxes::reset();
    // Four digits pass on leaving although seven are refused on save, so this check leaves the
    // length to the save.
    box(w, 1)->setText(" 1234 ");
    box(w, 2)->setFocus(Qt::TabFocusReason);
    QVERIFY(MessageBoxes::shown().isEmpty()); // digits with spaces around pass here
}

void TestFancierWindow::ownLicenceSavesAndListIsResorted()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    AddFancier(t.db(), 2, "22222222", "Maes");
    AddFancier(t.db(), 3, "33333333", "Peeters");
    FancierWindow w(t.db(), 1);
    w.show();
    // Renaming Aerts changes his sort key to WOUTERS, so the order becomes Maes, Peeters, Wouters.
    box(w, 2)->setText("Wouters");
    click(w, "cmdAction_2");
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(lastPrompt()));
    QCOMPARE(t.db().scalar("SELECT sort FROM fanciers WHERE id = 1").toString(),
             QString("WOUTERS"));
    // Shown on his new place, the last of the list: Next finds nobody after him.
    QCOMPARE(box(w, 0)->text(), QString("1"));
    click(w, "cmdNext");
    QCOMPARE(box(w, 0)->text(), QString("1"));
    QVERIFY(!button(w, "cmdNext")->isEnabled());
    click(w, "cmdPrevious");
    QCOMPARE(box(w, 2)->text(), QString("Peeters"));
    QVERIFY(button(w, "cmdNext")->isEnabled());
    click(w, "cmdPrevious");
    // On Maes, the first, Previous is disabled, so the second of these two clicks changes nothing.
    click(w, "cmdPrevious");
    QCOMPARE(box(w, 2)->text(), QString("Maes"));
    QVERIFY(!button(w, "cmdPrevious")->isEnabled());
}

void TestFancierWindow::newFancierStoredAndShownBack()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    FancierWindow w(t.db(), 0);
    w.show();
    // New empties all ten boxes, the id included.
    click(w, "cmdAction_1");
    for (int i = 0; i < 10; ++i)
        QVERIFY(box(w, i)->text().isEmpty());
    box(w, 1)->setText("44444444");
    // The double space goes too, so the key is DESMETPIET.
    box(w, 2)->setText("de  Smet Piet");
    box(w, 5)->setText("Ieper");
    click(w, "cmdAction_2");
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(lastPrompt()));

    QSqlQuery q;
    QVERIFY(t.db().select(q, "SELECT id, sort, zip, fax, actief FROM fanciers WHERE licence = ?",
                          {"44444444"}));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QString("DESMETPIET"));
    // Boxes left empty are stored as a single space, as AddFancier does for district, telephone,
    // fax and email.
    QCOMPARE(q.value(2).toString(), QString(" "));
    QCOMPARE(q.value(3).toString(), QString(" "));
    QVERIFY(q.value(4).toBool());
    // The id the database gave is shown back in box 0.
    QCOMPARE(box(w, 0)->text(), q.value(0).toString());
    QCOMPARE(box(w, 4)->text(), QString()); // the stored space shows as an empty box
    QCOMPARE(box(w, 5)->text(), QString("Ieper"));
}

void TestFancierWindow::searchByNameKey_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("found"); // 0: not found
    // Typed text is turned into the key form as well. "van den" becomes VANDEN, which VANDENBROECK
    // begins with, and "d'ho" keeps its apostrophe and finds D'HONDT.
    QTest::newRow("spaces inside") << "van den" << 2;
    QTest::newRow("quote") << "d'ho" << 3;
    QTest::newRow("nobody") << "xyz" << 0;
}

void TestFancierWindow::searchByNameKey()
{
    QFETCH(QString, typed);
    QFETCH(int, found);
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    AddFancier(t.db(), 2, "22222222", "Van Den Broeck");
    AddFancier(t.db(), 3, "33333333", "D'Hondt");
    FancierWindow w(t.db(), 0);
    w.show();
    bool asked = false;
    // Stands in for the question dialog; returning no value acts as Escape.
    w.setAskText([&] {
        asked = true;
        return std::optional<QString>(typed);
    });
    click(w, "cmdAction_3");
    QVERIFY(asked);
    if (found) {
        QCOMPARE(box(w, 0)->text(), QString::number(found));
        QVERIFY(MessageBoxes::shown().isEmpty());
    } else {
        QCOMPARE(box(w, 0)->text(), QString("1")); // stays where it was
        // The message quotes the text as typed, not its key form.
        QCOMPARE(lastPrompt(), Translate(25) + " 'xyz' " + Translate(26) + " !");
    }

    // Escape in the dialog: nothing happens.
    w.setAskText([] { return std::optional<QString>(); });
    MessageBoxes::reset();
    click(w, "cmdAction_3");
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestFancierWindow::failingSaveIsReported()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    // A trigger that aborts every update makes the save fail with that error text.
    QVERIFY(t.db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON fanciers "
                        "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
    FancierWindow w(t.db(), 0);
    w.show();
    box(w, 2)->setText("Wouters");
    click(w, "cmdAction_2");
    QCOMPARE(MessageBoxes::shown().size(), 1);
    // The prompt carries the database's own error text.
    QVERIFY(lastPrompt().startsWith("The fancier was not saved; the stored record is unchanged."));
    QVERIFY(lastPrompt().contains("database is locked"));
    QCOMPARE(MessageBoxes::shown().constLast().title, Translate(23));
    QCOMPARE(t.db().scalar("SELECT name FROM fanciers WHERE id = 1").toString(), QString("Aerts"));
    QCOMPARE(box(w, 2)->text(), QString("Wouters")); // what was typed stays to try again
}

void TestFancierWindow::browsingWithoutFanciers()
{
    TestDatabase t;
    // Only an inactive fancier exists, so the window has nobody to show or browse to.
    AddFancier(t.db(), 1, "11111111", "Slapend", false);
    FancierWindow w(t.db(), 0);
    w.show();
    click(w, "cmdPrevious");
    click(w, "cmdNext");
    QCOMPARE(box(w, 0)->text(), QString());
    QCOMPARE(box(w, 2)->text(), QString());
    // Neither button reports that the list is empty.
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestFancierWindow::deleteFancier()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    // A pigeon of fancier 1, to check that deleting him removes it too.
    QVERIFY(t.db().exec("INSERT INTO pigeons (fancier, band) VALUES (1, 'x')"));
    {
        // A new, unsaved record: Delete just closes.
        FancierWindow w(t.db(), 0);
        w.show();
        click(w, "cmdAction_1");
        click(w, "cmdAction_4");
        QVERIFY(!w.isVisible());
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
    FancierWindow w(t.db(), 0);
    w.show();
    // No: nothing is deleted, and the window stays on him.
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    click(w, "cmdAction_4");
    QVERIFY(w.isVisible());
    QCOMPARE(box(w, 2)->text(), QString("Aerts"));
    QCOMPARE(t.db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    click(w, "cmdAction_4");
    // Answered Yes, the window closes and both the fancier and his pigeon are gone.
    QVERIFY(!w.isVisible());
    QCOMPARE(lastPrompt(), Translate(69) + " ?");
    QCOMPARE(t.db().scalar("SELECT count(*) FROM fanciers").toInt(), 0);
    QCOMPARE(t.db().scalar("SELECT count(*) FROM pigeons").toInt(), 0);
}

void TestFancierWindow::failedDeletionIsReported()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    // Every delete on fanciers aborts, so the confirmed deletion fails.
    QVERIFY(t.db().exec("CREATE TRIGGER keep BEFORE DELETE ON fanciers "
                        "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
    FancierWindow w(t.db(), 0);
    w.show();
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    click(w, "cmdAction_4");
    // Two messages: the question, then the report of the failure.
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QVERIFY(lastPrompt().startsWith("The fancier was not deleted"));
    QVERIFY(lastPrompt().contains("database is locked"));
    QVERIFY(w.isVisible()); // he is still there, and still shown
    QCOMPARE(box(w, 2)->text(), QString("Aerts"));
    QCOMPARE(t.db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
}

void TestFancierWindow::apostropheSavedThroughTheWindowIsFound()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    FancierWindow w(t.db(), 0);
    w.show();
    // The typed keys and focus moves below need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    click(w, "cmdAction_1"); // New
    QTest::keyClicks(box(w, 1), "22222222");
    box(w, 2)->setFocus();
    QTest::keyClicks(box(w, 2), "O'Brien");
    // What the clock's code page lacks is refused as it is typed; é and ó are in it.
    box(w, 5)->setFocus();
    for (const QChar c : QString::fromUtf8("Łódź é")) { // keys QTest cannot name
        // A key event with key code 0 and the character as its text, which the box takes as typed
        // input.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box(w, 5), &press);
    }
    // Ł and ź are dropped.
    QCOMPARE(box(w, 5)->text(), QString::fromUtf8("ód é"));
    click(w, "cmdAction_2");
    const int id = box(w, 0)->text().toInt();
    // A new id, above Aerts's 1.
    QVERIFY(id > 1);
    // The search dialog takes the apostrophe as typed.
    w.setAskText([] { return std::optional<QString>("o'bri"); });
    // Moves to Aerts first, so the search has to move the window to find O'Brien.
    click(w, "cmdPrevious");
    QCOMPARE(box(w, 0)->text(), QString("1"));
    click(w, "cmdAction_3");
    QCOMPARE(box(w, 0)->text(), QString::number(id));
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestFancierWindow::exitAlwaysWorks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("left");
    // left tells whether the edit is dropped: Yes drops it, and No keeps the window on the typed
    // text.
    QTest::newRow("Exit, drop the edit") << "cmdAction_0" << MsgAnswer::Yes << true;
    QTest::newRow("Exit, keep the edit") << "cmdAction_0" << MsgAnswer::No << false;
    QTest::newRow("New, drop the edit") << "cmdAction_1" << MsgAnswer::Yes << true;
}

void TestFancierWindow::exitAlwaysWorks()
{
    QFETCH(QString, button);
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, left);
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    FancierWindow w(t.db(), 0);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    box(w, 1)->setFocus();
    box(w, 1)->selectAll();
    // An invalid licence, which would give message 24 on leaving the box or on saving.
    QTest::keyClicks(box(w, 1), "12ab");
    MessageBoxes::setNextAnswer(answer);
    click(w, button);
    // No licence message: the question whether to drop the edit, once.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(lastPrompt(), QString("The changes to this fancier are not saved. Drop them ?"));
    // Exit with Yes closes the window; with No it stays open on the edit.
    if (button == "cmdAction_0")
        QCOMPARE(w.isVisible(), !left);
    else
        QCOMPARE(box(w, 1)->text(), QString()); // New: empty boxes for the next fancier
    if (!left)
        QCOMPARE(box(w, 1)->text(), QString("12ab"));
    // Whatever the answer, the stored licence is untouched.
    QCOMPARE(t.db().scalar("SELECT licence FROM fanciers WHERE id = 1").toString(),
             QString("11111111"));
}

// Creates the application object the widgets need and runs every private slot as a test.
QTEST_MAIN(TestFancierWindow)
#include "tst_fancierwindow.moc"
