// The text windows as a user meets them: a screen text edited in "Language PC-Soft" shows
// in the menu, "Update Fleety" against the emulated clock with one upload at a time, the
// menu's Fleety buttons, and the string generator telling where it wrote.
#include "Emulator.h"
#include "Fixtures.h"
#include "TestDatabase.h"
#include "language/ui/ClockTextsWindow.h"
#include "language/ui/ScreenTextsWindow.h"
#include "language/ui/StringGenerator.h"
#include "platform/MessageBox.h"
#include "shell/Translate.h"
#include "shell/ui/MainMenu.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Each test builds its own database and windows. init only clears the recorded message boxes, so
// the shown() counts and the last prompt belong to the current test.
class TestLanguageWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageBoxes::reset(); }
    void editedScreenTextShowsInTheMenu();
    void fleetyButtonsOnRequest();
    void updateFleetyOnceAtATime();
    void generatorSaysWhereItWrote();
};

void TestLanguageWindows::editedScreenTextShowsInTheMenu()
{
    TestDatabase t;
    // Translations are invalidated before the menu is built, so its captions are read from this
    // test's database.
    InvalidateTranslations();
    MainMenu menu;
    // The opener runs the text window to completion inside the menu click: it edits, saves with
    // Command1 and returns. The checks after the click therefore see the saved state.
    menu.setOpener(MainMenu::PcSoft, [&t](QWidget* parent) {
        ScreenTextsWindow window(t.db(), parent);
        window.show();
        auto* grid = window.findChild<QTableView*>("DBGrid1");
        // Text 1 ("Fancier") gets a second language, typed into its Other cell.
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QString("1"));
        // Column 2 is the second-language cell. Column 0 holds the id and must refuse edits.
        QVERIFY(grid->model()->setData(grid->model()->index(0, 2), "Liefhebber"));
        QVERIFY(
            !(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable)); // ids stay
        QCOMPARE(grid->model()->rowCount(),
                 t.db().scalar("SELECT count(*) FROM pclanguage").toInt());
        QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    });
    menu.show();
    QCOMPARE(menu.button(MainMenu::Fancier)->text(), QString("Fancier"));
    QTest::mouseClick(menu.button(MainMenu::PcSoft), Qt::LeftButton);
    // The menu caption changes after the opener returns, without the test invalidating
    // translations itself.
    QCOMPARE(menu.button(MainMenu::Fancier)->text(), QString("Liefhebber"));
    QCOMPARE(t.db().scalar("SELECT other FROM pclanguage WHERE id = 1").toString(),
             QString("Liefhebber"));
}

void TestLanguageWindows::fleetyButtonsOnRequest()
{
    TestDatabase t;
    MainMenu menu;
    // Every button gets an opener, so any greyed button here is greyed by the setFleetyTexts flag
    // and not by a missing opener.
    for (int i = 0; i < MainMenu::Count; ++i)
        menu.setOpener(i, [](QWidget*) {});
    menu.show();
    QVERIFY(!menu.button(MainMenu::Fleety)->isEnabled());
    QVERIFY(!menu.button(MainMenu::Strings)->isVisible());
    QVERIFY(menu.button(MainMenu::PcSoft)->isEnabled());
    menu.setFleetyTexts(true);
    QVERIFY(menu.button(MainMenu::Fleety)->isEnabled());
    QVERIFY(menu.button(MainMenu::Strings)->isVisible());
    QVERIFY(menu.button(MainMenu::Strings)->isEnabled());
}

void TestLanguageWindows::updateFleetyOnceAtATime()
{
    TestDatabase t;
    // Three texts make up the upload; the final label must count exactly three.
    for (int id = 1; id <= 3; ++id)
        QVERIFY(t.db().exec("INSERT INTO language (id, \"default\", other) VALUES (?, 'X', ?)",
                            {id, QString("TEXT %1").arg(id)}));
    QTemporaryDir dir;
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    ClockTextsWindow w(t.db());
    w.setPace({2, 150});
    w.show();
    QCOMPARE(w.windowTitle(), QString("Language Module Fleety"));
    QCOMPARE(FindButton(w, "Command1_1")->text(), Translate(28));
    QVERIFY(!FindButton(w, "Command1_2")->isEnabled()); // nothing to cancel
    // A clock text takes only what the clock can show.
    auto* grid = w.findChild<QTableView*>("DBGrid1");
    // A text with a character outside what the clock can show is refused by setData, and the
    // refusal is reported in a message box.
    QVERIFY(!grid->model()->setData(grid->model()->index(0, 2), "TEXT Ł"));
    QVERIFY(MessageBoxes::shown().constLast().prompt.contains("The clock cannot show"));
    QString during;
    bool secondStartOffered = true, cancelOffered = true;
    // The upload blocks inside the click below, so a 250 ms timer looks at the window mid-upload
    // and tries a second start.
    QTimer::singleShot(250, [&] {
        during = w.findChild<QLabel*>("Label1")->text();
        secondStartOffered = FindButton(w, "Command1_1")->isEnabled();
        cancelOffered = FindButton(w, "Command1_2")->isEnabled(); // the texts go to their end
        QTest::mouseClick(FindButton(w, "Command1_1"),
                          Qt::LeftButton); // a second start does nothing
    });
    QTest::mouseClick(FindButton(w, "Command1_1"), Qt::LeftButton);
    QVERIFY(!secondStartOffered);
    QVERIFY(!cancelOffered);
    QVERIFY2(during.startsWith(Translate(29) + " : "), qPrintable(during));
    QCOMPARE(w.findChild<QLabel*>("Label1")->text(), QString("Sent to the clock: 3 texts."));
    // A single "stored" line in the transcript proves that the second start, clicked during the
    // upload, sent nothing.
    QCOMPARE(clock.transcript().filter("LANGUAGE STORED").size(), 1);
    QCOMPARE(clock.received().filter("6C 82 F0").size(), 1);
    QVERIFY(FindButton(w, "Command1_1")->isEnabled());
}

void TestLanguageWindows::generatorSaysWhereItWrote()
{
    TestDatabase t;
    QVERIFY(t.db().exec("INSERT INTO language (id, \"default\", other, spaans) VALUES (1, 'RACE', "
                        "'X', 'CARRERA')"));
    QTemporaryDir dir;
    StringGenerator w(t.db());
    // The folder does not exist yet; the first write must create it.
    w.setFolder(dir.filePath("uk")); // made when missing
    w.show();
    QCOMPARE(w.windowTitle(), QString("Generate  strings"));
    w.findChild<QLineEdit*>("Text1")->setText("spaans");
    // The surrounding spaces are trimmed: " klok " writes klok.txt.
    w.findChild<QLineEdit*>("Text2")->setText(" klok ");
    QTest::mouseClick(w.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    const QString path = dir.filePath("uk/klok.txt");
    QVERIFY(QFile::exists(path));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().constFirst().prompt.endsWith(path));
    // An empty name: said, and nothing written.
    w.findChild<QLineEdit*>("Text2")->clear();
    QTest::mouseClick(w.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QCOMPARE(MessageBoxes::shown().constLast().icon, MsgIcon::Warning);
    QVERIFY(!QFile::exists(dir.filePath("uk/.txt")));
    // The same name again: asked first; No leaves the file as it was.
    w.findChild<QLineEdit*>("Text2")->setText("klok");
    // The queued No is taken by the replace question, and the existing file stays as it was.
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    QTest::mouseClick(w.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(MessageBoxes::shown().size(), 3);
    QVERIFY(MessageBoxes::shown().constLast().prompt.endsWith("exists already. Replace it?"));
    // A path is not a name: the file goes into the folder, nowhere else.
    w.findChild<QLineEdit*>("Text2")->setText("../klok");
    QTest::mouseClick(w.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(MessageBoxes::shown().constLast().prompt.startsWith("Type a file name, not a path"));
    QVERIFY(!QFile::exists(dir.filePath("klok.txt")));
}

QTEST_MAIN(TestLanguageWindows)
#include "tst_languagewindows.moc"
