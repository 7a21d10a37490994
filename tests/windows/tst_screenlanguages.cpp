// The screen texts in the clubs' languages: every number in every language, loaded without
// losing a club's own texts, and every caption fitting its control at the default font.
#include "KorvaneDatabase.h"
#include "TestDatabase.h"
#include "korvane/KorvaneTexts.h"
#include "korvane/ui/AntennaButtons.h"
#include "language/ui/ClockTextsWindow.h"
#include "language/ui/ScreenTextsWindow.h"
#include "linking/ui/LinkingWindow.h"
#include "platform/MessageBox.h"
#include "records/ui/FancierSearch.h"
#include "records/ui/FancierWindow.h"
#include "shell/DefaultTexts.h"
#include "shell/ScreenLanguages.h"
#include "shell/Translate.h"
#include "shell/ui/MainMenu.h"
#include "shell/ui/SettingsWindow.h"
#include "transfer/ui/TransferWindow.h"

#include "shell/ChosenFancier.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using ScreenLanguages::Program;

namespace
{

// Captions that do not fit: buttons, check boxes, labels and frames narrower than their text.
QStringList cutCaptions(QWidget& window)
{
    // The window is shown, sized and given a pass of the event loop, so every widget has its
    // laid-out width before measuring.
    window.show();
    window.adjustSize();
    QCoreApplication::processEvents();
    QStringList cut;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // Hidden widgets are skipped, so captions of widgets that are never visible are not
        // measured.
        if (!w->isVisible())
            continue;
        QString text;
        int room = 0;
        int needed = 0;
        // A button's room is its width and its need is its size hint.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            room = b->width();
            needed = b->sizeHint().width();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // A word-wrapped label can always fit by wrapping, so it is skipped. For other labels
            // only the first line is measured, against the contents rect (the width without frame
            // and margins).
            if (l->wordWrap() || l->text().isEmpty())
                continue;
            text = l->text();
            room = l->contentsRect().width();
            needed = l->fontMetrics().horizontalAdvance(text.section(QLatin1Char('\n'), 0, 0));
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
            room = g->width();
            needed = g->fontMetrics().horizontalAdvance(text);
        }
        // Each report reads as object name, quoted caption, then pixels available against pixels
        // needed.
        if (!text.isEmpty() && needed > room)
            cut << QStringLiteral("%1 \"%2\" (%3 of %4 pixels)")
                       .arg(w->objectName(), text)
                       .arg(room)
                       .arg(needed);
    }
    return cut;
}

// PLOMAR's windows, each made on the database; with the text tables' own windows too.
QList<std::function<std::unique_ptr<QWidget>()>> plomarWindows(Database& db, bool textWindows)
{
    // Each entry is a factory, so callers make one window, check it, and destroy it before the
    // next.
    QList<std::function<std::unique_ptr<QWidget>()>> windows = {
        [] { return std::make_unique<MainMenu>(); },
        [&db] { return std::make_unique<FancierWindow>(db, 0); },
        [&db] { return std::make_unique<FancierSearch>(db, FancierSearch::Mode::Licence); },
        [&db] {
            // Static, so it lasts for the whole run and is there for every window made from this
            // factory.
            static ChosenFancier none;
            return std::make_unique<LinkingWindow>(db, none);
        },
        [&db] { return std::make_unique<SettingsWindow>(db); },
        [&db] {
            return std::make_unique<TransferWindow>(db, TransferNames::Plomar(),
                                                    [](int n) { return Translate(n); });
        },
    };
    // The text tables' own windows join only when asked; everyCaptionChanges leaves them out.
    if (textWindows) {
        windows << [&db] { return std::make_unique<ClockTextsWindow>(db); };
        windows << [&db] { return std::make_unique<ScreenTextsWindow>(db); };
    }
    return windows;
}

} // namespace

// m_korvane is shared by the tests. Each test that uses it starts it on its own temporary folder
// and closes it before returning.
class TestScreenLanguages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageBoxes::reset(); }
    void everyNumberInEveryLanguage_data();
    void everyNumberInEveryLanguage();
    void loadKeepsTheClubsOwnTexts();
    void everyCaptionChanges();
    void aCutCaptionIsSeen();
    void plomarCaptionsFit_data();
    void plomarCaptionsFit();
    void korvaneCaptionsFit_data();
    void korvaneCaptionsFit();

private:
    KorvaneDatabase m_korvane;
};

void TestScreenLanguages::everyNumberInEveryLanguage_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<QString>("code");
    // Each language code gives two rows, one per program.
    for (const QString& code : ScreenLanguages::Codes()) {
        QTest::newRow(qPrintable("PLOMAR " + code)) << int(Program::Plomar) << code;
        QTest::newRow(qPrintable("Korvane " + code)) << int(Program::Korvane) << code;
    }
}

void TestScreenLanguages::everyNumberInEveryLanguage()
{
    QFETCH(int, program);
    QFETCH(QString, code);
    // The English list of the chosen program decides which ids every language must have.
    const auto& english =
        program == int(Program::Plomar) ? DefaultScreenTexts() : KorvaneScreenTexts();
    const QMap<int, QString> texts = ScreenLanguages::Shipped(Program(program), english, code);
    QList<int> wanted;
    for (const auto& [id, text] : english)
        wanted << id;
    // The comparison requires exactly the English ids, none missing or extra. Because QMap keys
    // come out ascending, it also requires the English list in ascending id order.
    QCOMPARE(texts.keys(), wanted);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(QString::number(it.key())));
        if (program == int(Program::Korvane))
            QVERIFY2(it.value().size() <= 50, qPrintable(it.value())); // the field's width
    }
}

void TestScreenLanguages::loadKeepsTheClubsOwnTexts()
{
    TestDatabase t;
    Database& db = t.db();
    // A club's own text on id 1; a Load with false as fifth argument must keep it and list it in
    // report.kept.
    QVERIFY(db.exec("UPDATE pclanguage SET other = 'Onze liefhebber' WHERE id = 1"));
    ScreenLanguages::LoadReport report;
    QVERIFY(ScreenLanguages::Load(db, Program::Plomar, DefaultScreenTexts(), "nl", false, &report));
    // Translations are invalidated after every Load, so Translate reads the reloaded table and not
    // a cached one.
    InvalidateTranslations();
    const QMap<int, QString> dutch =
        ScreenLanguages::Shipped(Program::Plomar, DefaultScreenTexts(), "nl");
    QCOMPARE(report.kept, QList<int>{1});
    QCOMPARE(Translate(1), QString("Onze liefhebber"));
    QCOMPARE(ScreenLanguages::Current(db, Program::Plomar, DefaultScreenTexts()), QString("nl"));
    {
        SettingsWindow settings(db); // shows the language the texts are in
        QCOMPARE(settings.findChild<QComboBox*>("ComboLanguage")->currentData().toString(),
                 QString("nl"));
        QCOMPARE(settings.windowTitle(), dutch.value(5));
    }
    QCOMPARE(Translate(6), dutch.value(6));
    // Another language replaces the shipped texts, still not the club's own.
    QVERIFY(ScreenLanguages::Load(db, Program::Plomar, DefaultScreenTexts(), "de", false, &report));
    InvalidateTranslations();
    QCOMPARE(Translate(6),
             ScreenLanguages::Shipped(Program::Plomar, DefaultScreenTexts(), "de").value(6));
    QCOMPARE(Translate(1), QString("Onze liefhebber"));
    // Asked for, the club's own go too; English puts the program's own texts back.
    QVERIFY(ScreenLanguages::Load(db, Program::Plomar, DefaultScreenTexts(), "nl", true, &report));
    InvalidateTranslations();
    QCOMPARE(Translate(1), dutch.value(1));
    QVERIFY(ScreenLanguages::Load(db, Program::Plomar, DefaultScreenTexts(), "en", false, &report));
    InvalidateTranslations();
    QCOMPARE(Translate(1), QString("Fancier"));
    QCOMPARE(ScreenLanguages::Current(db, Program::Plomar, DefaultScreenTexts()), QString("en"));
    // Loading English with false still leaves no second-language text behind, and Current reports
    // "en".
    QCOMPARE(db.scalar("SELECT count(*) FROM pclanguage WHERE other IS NOT NULL AND other <> ''")
                 .toInt(),
             0);
    // An unknown code fails.
    QVERIFY(
        !ScreenLanguages::Load(db, Program::Plomar, DefaultScreenTexts(), "xx", false, &report));

    // Korvane: the shown column, with its own texts kept the same way.
    QTemporaryDir dir;
    QVERIFY(m_korvane.Start(dir.filePath("dvb.db")));
    QVERIFY(m_korvane.Db.exec("UPDATE taal SET taal = 'Mijn knop' WHERE id = 24"));
    QVERIFY(ScreenLanguages::Load(m_korvane.Db, Program::Korvane, KorvaneScreenTexts(), "fr", false,
                                  &report));
    // ForgetTexts plays for m_korvane the part that InvalidateTranslations plays for Translate.
    m_korvane.ForgetTexts();
    QCOMPARE(m_korvane.Translate(24), QString("Mijn knop"));
    QCOMPARE(m_korvane.Translate(14),
             ScreenLanguages::Shipped(Program::Korvane, KorvaneScreenTexts(), "fr").value(14));
    QVERIFY(ScreenLanguages::Load(m_korvane.Db, Program::Korvane, KorvaneScreenTexts(), "en", true,
                                  &report));
    m_korvane.ForgetTexts();
    // English with true replaces the club's own caption with the program's default for text 24.
    QCOMPARE(m_korvane.Translate(24), QString("One"));
    m_korvane.Db.close();
}

void TestScreenLanguages::everyCaptionChanges()
{
    // In Dutch, no window shows a caption still in English (where Dutch words it otherwise).
    TestDatabase t;
    ScreenLanguages::LoadReport report;
    QVERIFY(
        ScreenLanguages::Load(t.db(), Program::Plomar, DefaultScreenTexts(), "nl", false, &report));
    InvalidateTranslations();
    const QMap<int, QString> dutch =
        ScreenLanguages::Shipped(Program::Plomar, DefaultScreenTexts(), "nl");
    QSet<QString> englishOnly;
    // Only English texts whose Dutch differs can show that a caption was left untranslated; texts
    // spelled the same in both languages are not searched for.
    for (const auto& [id, text] : DefaultScreenTexts()) {
        if (dutch.value(id) != text)
            englishOnly.insert(text);
    }
    const auto windows = plomarWindows(t.db(), false);
    const QSet<QString> dutchTexts(dutch.cbegin(), dutch.cend());
    // Names of ports, clocks and list numbers, the same in every language.
    const QSet<QString> names = {
        "COM1", "COM2", "COM3", "COM4", "Omnira", "Fleety", "Little Valdor", "Valdar",
        "1",    "2",    "3",    "<",    ">",      "Valdar", "Pc-Soft",       "Generate strings"};
    QStringList english;
    for (const auto& make : windows) {
        std::unique_ptr<QWidget> window = make();
        window->show();
        QStringList captions = {window->windowTitle()};
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                captions << b->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                captions << l->text();
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                captions << g->title();
        }
        // The first pass checks titles, buttons, labels and frames for any caption that, trimmed,
        // is still an English-only text.
        for (const QString& c : captions) {
            if (englishOnly.contains(c.trimmed()))
                english << window->objectName() + ": " + c;
        }
        // Buttons and frames hold no data: each shows a screen text, or a name that stays.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            QString c;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                c = b->text();
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                c = g->title();
            c = c.trimmed();
            if (!c.isEmpty() && w->isVisible() && !dutchTexts.contains(c) && !names.contains(c))
                english << window->objectName() + ": " + w->objectName() + " \"" + c + "\"";
        }
    }
    QVERIFY2(english.isEmpty(), qPrintable(english.join('\n')));
}

void TestScreenLanguages::aCutCaptionIsSeen()
{
    QWidget window;
    window.setObjectName("Window");
    auto* button = new QPushButton("Verbandsring hinzufügen", &window);
    button->setObjectName("Narrow");
    // At 30 pixels the button is far narrower than its text, so the check must report exactly this
    // one widget by name.
    button->setFixedWidth(30);
    const QStringList cut = cutCaptions(window);
    QCOMPARE(cut.size(), 1);
    QVERIFY(cut.constFirst().startsWith("Narrow \"Verbandsring"));
}

void TestScreenLanguages::plomarCaptionsFit_data()
{
    QTest::addColumn<QString>("code");
    for (const QString& code : ScreenLanguages::Codes())
        QTest::newRow(qPrintable(code)) << code;
}

void TestScreenLanguages::plomarCaptionsFit()
{
    QFETCH(QString, code);
    TestDatabase t;
    ScreenLanguages::LoadReport report;
    // Loading with true removes any club texts that could stand in for the language's own. The
    // text windows are included.
    QVERIFY(
        ScreenLanguages::Load(t.db(), Program::Plomar, DefaultScreenTexts(), code, true, &report));
    InvalidateTranslations();
    const auto windows = plomarWindows(t.db(), true);
    QStringList cut;
    for (const auto& make : windows) {
        std::unique_ptr<QWidget> window = make();
        for (const QString& c : cutCaptions(*window))
            cut << window->objectName() + ": " + c;
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

void TestScreenLanguages::korvaneCaptionsFit_data()
{
    // Uses the same language codes, one row each.
    plomarCaptionsFit_data();
}

void TestScreenLanguages::korvaneCaptionsFit()
{
    QFETCH(QString, code);
    QTemporaryDir dir;
    // Started afresh on a new temporary folder for each language row.
    QVERIFY(m_korvane.Start(dir.filePath("dvb.db")));
    ScreenLanguages::LoadReport report;
    QVERIFY(ScreenLanguages::Load(m_korvane.Db, Program::Korvane, KorvaneScreenTexts(), code, true,
                                  &report));
    m_korvane.ForgetTexts();
    {
        TransferWindow w(m_korvane.Db, TransferNames::Korvane(),
                         [this](int n) { return m_korvane.Translate(n); });
        AntennaButtons antenna(w);
        const QStringList cut = cutCaptions(w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    }
    m_korvane.Db.close();
}

QTEST_MAIN(TestScreenLanguages)
#include "tst_screenlanguages.moc"
