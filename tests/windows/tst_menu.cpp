/*
 * Checks the main menu against a test database: where each button's caption comes from, which
 * buttons are greyed or hidden, and what a click does. Each test builds its TestDatabase before
 * the MainMenu, so the menu reads that database's texts. When a test edits the text table, it
 * calls InvalidateTranslations before making the menu.
 */
#include "TestDatabase.h"
#include "shell/Translate.h"
#include "shell/ui/MainMenu.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void captionsComeFromTheTextTable();
    void greyedAndHiddenButtons();
    void buttonsOpenTheirWindows();
};

// Text 2 gets a second-language caption and text 3 is deleted, so both the replaced case and the
// missing case can be checked.
void TestMenu::captionsComeFromTheTextTable()
{
    TestDatabase t;
    QVERIFY(t.db().exec("UPDATE pclanguage SET other = ? WHERE id = ?", {"Koppelen", 2}));
    QVERIFY(t.db().exec("DELETE FROM pclanguage WHERE id = ?", {3}));
    InvalidateTranslations();

    MainMenu menu;
    auto caption = [&](int i) {
        return menu.findChild<QPushButton*>(QString("Command1_%1").arg(i))->text();
    };
    QCOMPARE(caption(0), Translate(1));
    QCOMPARE(caption(1), QString("Koppelen"));
    // A missing text shows as a single space, not as an empty caption.
    QCOMPARE(caption(2), QString(" ")); // its text is missing
    QCOMPARE(caption(3), Translate(4));
    // This caption is fixed and does not follow the text table.
    QCOMPARE(caption(4), QString("Valdar")); // never translated
    QCOMPARE(caption(6), Translate(5));
    QCOMPARE(caption(7), Translate(6));
    QVERIFY(caption(0) != QString(" "));
}

void TestMenu::greyedAndHiddenButtons()
{
    TestDatabase t;
    MainMenu menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    for (int i = 0; i < MainMenu::Count; ++i)
        menu.setOpener(i, [](QWidget*) {});

    QVERIFY(!menu.button(MainMenu::Fleety)->isEnabled());
    QVERIFY(!menu.button(MainMenu::Strings)->isVisible());
    for (int i : {0, 1, 3, 4, 6, 7}) {
        QVERIFY2(menu.button(i)->isEnabled(), qPrintable(QString::number(i)));
        QVERIFY(menu.button(i)->isVisible());
    }

    // A window not built into the program leaves its button greyed, never a dead button.
    MainMenu bare;
    // A bare menu with no openers greys every button before Exit; Exit always works.
    for (int i = 0; i < MainMenu::Exit; ++i)
        QVERIFY2(!bare.button(i)->isEnabled(), qPrintable(QString::number(i)));
    QVERIFY(bare.button(MainMenu::Exit)->isEnabled());
}

void TestMenu::buttonsOpenTheirWindows()
{
    TestDatabase t;
    MainMenu menu;
    menu.show();
    QList<int> opened;
    for (int i = 0; i < MainMenu::Exit; ++i)
        menu.setOpener(i, [&opened, i, &menu](QWidget* parent) {
            QCOMPARE(parent, &menu);
            opened << i;
        });
    QSignalSpy exits(&menu, &MainMenu::exitRequested);

    for (int i : {0, 1, 3, 4, 6})
        QTest::mouseClick(menu.button(i), Qt::LeftButton);
    QCOMPARE(opened, QList<int>({0, 1, 3, 4, 6}));
    QCOMPARE(exits.count(), 0);

    // Exit emits exitRequested exactly once and hides the menu.
    QTest::mouseClick(menu.button(MainMenu::Exit), Qt::LeftButton);
    QCOMPARE(exits.count(), 1);
    QVERIFY(!menu.isVisible());
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
