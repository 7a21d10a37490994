/*
 * Checks the settings dialog against a test database: which radio button of each four-button group
 * is checked, what the text boxes and check box show, and what Update and Exit store. Controls are
 * found by object name through child, which stops the run when one is missing, and radio groups
 * are read through checkedIndex. Stored values are read back with ReadSettings, so each case
 * follows a value from the settings table into the window and back. The Exit case scripts the
 * answer to the unsaved-changes question through MessageBoxes and counts the boxes shown.
 */
#include "TestDatabase.h"
#include "platform/MessageBox.h"
#include "shell/Settings.h"
#include "shell/ui/SettingsWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace
{
// qFatal aborts the whole test run, so callers dereference the result without a null check.
template <typename T> T* child(QWidget& w, const QString& name)
{
    T* found = w.findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

// Scans array_0 to array_3 and returns the single checked index, -1 when none is checked and -2
// when more than one is; for example, only Option1_2 checked gives 2.
int checkedIndex(QWidget& w, const QString& array)
{
    int index = -1;
    for (int i = 0; i < 4; ++i) {
        if (child<QRadioButton>(w, QString("%1_%2").arg(array).arg(i))->isChecked()) {
            if (index >= 0)
                return -2; // two selected
            index = i;
        }
    }
    return index;
}
} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyTableShowsDefaults();
    void updateStoresAndReloads();
    void exitAsksBeforeDroppingTypedSettings_data();
    void exitAsksBeforeDroppingTypedSettings();
    void storedValuesShown_data();
    void storedValuesShown();
    void fixedCaptions();
};

void TestSettingsWindow::emptyTableShowsDefaults()
{
    TestDatabase t;
    SettingsWindow w(t.db());
    // With no settings row, the first port and the first clock are selected and each text box
    // holds a single space.
    QCOMPARE(checkedIndex(w, "Option1"), 0);
    QCOMPARE(checkedIndex(w, "Option2"), 0);
    QCOMPARE(child<QLineEdit>(w, "Text1")->text(), QString(" "));
    QCOMPARE(child<QLineEdit>(w, "Text2")->text(), QString(" "));
    QVERIFY(!child<QCheckBox>(w, "Check1")->isChecked());
}

void TestSettingsWindow::updateStoresAndReloads()
{
    TestDatabase t;
    SettingsWindow w(t.db());
    w.show();
    // The stored com and protocol are the radio indexes, so clicking the third button of each
    // group stores 2.
    child<QRadioButton>(w, "Option1_2")->click();
    child<QRadioButton>(w, "Option2_2")->click();
    child<QCheckBox>(w, "Check1")->setChecked(true);
    // Leading and trailing spaces are dropped before storing, as the K77 check below shows.
    child<QLineEdit>(w, "Text1")->setText("  K77 ");
    child<QLineEdit>(w, "Text2")->setText("De Snelle Vleugel");
    QTest::mouseClick(child<QPushButton>(w, "Command1_1"), Qt::LeftButton);

    QCOMPARE(w.result(), int(QDialog::Accepted));
    const SettingsRow row = ReadSettings(t.db());
    QCOMPARE(row.com, 2);
    QCOMPARE(row.protocol, 2);
    QCOMPARE(row.clubId, QString("K77"));
    QCOMPARE(row.club, QString("De Snelle Vleugel"));
    QVERIFY(row.clubAntenna);
}

void TestSettingsWindow::exitAsksBeforeDroppingTypedSettings_data()
{
    QTest::addColumn<int>("answer"); // to the question on Exit; 0: nothing changed, no question
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");
    // Every row expects protocol 3, since the edits touch only the port group and the club name.
    QTest::newRow("nothing changed: no question") << 0 << true << false;
    QTest::newRow("Discard: everything stays") << int(MsgAnswer::Discard) << true << false;
    QTest::newRow("Save: stored as typed") << int(MsgAnswer::Save) << true << true;
    QTest::newRow("Cancel: the window stays with what was typed")
        << int(MsgAnswer::Cancel) << false << false;
}

void TestSettingsWindow::exitAsksBeforeDroppingTypedSettings()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(bool, saved);
    TestDatabase t;
    // Clears the boxes recorded by earlier rows, so the count below covers only this Exit.
    MessageBoxes::reset();
    SettingsRow stored;
    stored.com = 1;
    stored.protocol = 3;
    stored.club = "Club";
    QVERIFY(SaveSettings(t.db(), stored));

    SettingsWindow w(t.db());
    w.show();
    // Only changed settings raise the question, so the scripted answer is queued before Exit is
    // clicked.
    if (answer != 0) {
        child<QRadioButton>(w, "Option1_3")->click();
        child<QLineEdit>(w, "Text2")->setText("Changed");
        MessageBoxes::setNextAnswer(MsgAnswer(answer));
    }
    QTest::mouseClick(child<QPushButton>(w, "Command1_0"), Qt::LeftButton);

    QCOMPARE(MessageBoxes::shown().size(), answer == 0 ? 0 : 1);
    QCOMPARE(w.isVisible(), !closed);
    const SettingsRow row = ReadSettings(t.db());
    // Save stores the typed Option1_3 as com 3 together with the new club name; Discard and Cancel
    // leave the stored row as it was.
    QCOMPARE(row.com, saved ? 3 : 1);
    QCOMPARE(row.club, QString(saved ? "Changed" : "Club"));
    QCOMPARE(row.protocol, 3);
    // Cancel keeps the window open with the typed text, not the stored one.
    if (!closed)
        QCOMPARE(child<QLineEdit>(w, "Text2")->text(), QString("Changed"));
}

void TestSettingsWindow::storedValuesShown_data()
{
    QTest::addColumn<QVariant>("com");
    QTest::addColumn<QVariant>("protocol");
    QTest::addColumn<QVariant>("converter");
    QTest::addColumn<int>("option1");
    QTest::addColumn<int>("option2");
    QTest::addColumn<bool>("ticked");
    // A bool-typed null QVariant binds SQL NULL to the converter column.
    const QVariant nullBool(QMetaType(QMetaType::Bool));
    // Values outside 0 to 3 fall back to the first button: com 9 shows Option1_0 and protocol -2
    // shows Option2_0, while a null converter shows unticked.
    QTest::newRow("in range") << QVariant(3) << QVariant(1) << QVariant(true) << 3 << 1 << true;
    QTest::newRow("null converter") << QVariant(0) << QVariant(2) << nullBool << 0 << 2 << false;
    QTest::newRow("port out of range")
        << QVariant(9) << QVariant(3) << QVariant(false) << 0 << 3 << false;
    QTest::newRow("clock out of range")
        << QVariant(1) << QVariant(-2) << QVariant(true) << 1 << 0 << true;
}

void TestSettingsWindow::storedValuesShown()
{
    QFETCH(QVariant, com);
    QFETCH(QVariant, protocol);
    QFETCH(QVariant, converter);
    QFETCH(int, option1);
    QFETCH(int, option2);
    QFETCH(bool, ticked);
    TestDatabase t;
    // Inserted directly rather than through SaveSettings, so out-of-range values reach the table.
    QVERIFY(t.db().exec("INSERT INTO settings (com, protocol, converter) VALUES (?, ?, ?)",
                        {com, protocol, converter}));
    SettingsWindow w(t.db());
    QCOMPARE(checkedIndex(w, "Option1"), option1);
    QCOMPARE(checkedIndex(w, "Option2"), option2);
    QCOMPARE(child<QCheckBox>(w, "Check1")->isChecked(), ticked);

    // Saving what is shown stores the values shown, so the window and the program agree.
    w.show();
    QTest::mouseClick(child<QPushButton>(w, "Command1_1"), Qt::LeftButton);
    // After Update, the out-of-range com 9 is stored as 0, the index the window showed.
    QCOMPARE(ReadSettings(t.db()).com, option1);
    QCOMPARE(ReadSettings(t.db()).protocol, option2);
}

void TestSettingsWindow::fixedCaptions()
{
    TestDatabase t;
    SettingsWindow w(t.db());
    // Captions here are literal English strings, not Translate lookups.
    QCOMPARE(w.windowTitle(), QString("Settings"));
    const QStringList ports = {"COM1", "COM2", "COM3", "COM4"};
    const QStringList clocks = {"Omnira", "Fleety", "Little Valdor", "Valdar"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(child<QRadioButton>(w, QString("Option1_%1").arg(i))->text(), ports[i]);
        QCOMPARE(child<QRadioButton>(w, QString("Option2_%1").arg(i))->text(), clocks[i]);
    }
    QCOMPARE(child<QPushButton>(w, "Command1_0")->text(), QString("Exit"));
    QCOMPARE(child<QPushButton>(w, "Command1_1")->text(), QString("Update"));
    QCOMPARE(child<QCheckBox>(w, "Check1")->text(), QString("Club - antenna"));
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
