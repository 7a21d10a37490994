/*
 * Table-driven test of CheckMask. Each row gives a mask of space-terminated directives, the box's
 * current text, how many characters are selected, the decimal separator's code and one typed key.
 * filters() sets the separator, passes the key's code to CheckMask and checks two things: the
 * boolean it returns, and the code it leaves behind. A refused key must come back as 0. An
 * accepted key may come back changed, for example capitalised, or an apostrophe turned into an
 * acute accent.
 */
#include "Fixtures.h"
#include "shell/ValueText.h"

#include <QtTest>

class TestCheckMask : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filters_data();
    void filters();
};

void TestCheckMask::filters_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("separator");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("result"); // the key as accepted, or "" when refused

    // The mask is taken as UTF-8 so that non-ASCII directives could be written as plain literals.
    auto row = [](const char* name, const char* mask, const QString& text, int selected,
                  int separator, const QString& key, const QString& result) {
        QTest::newRow(name) << QString::fromUtf8(mask) << text << selected << separator << key
                            << result;
    };
    // Character 180 is U+00B4, the acute accent, which is what an accepted apostrophe comes back
    // as.
    const QString acute = QString(QChar(180));

    // Directives are found only with their trailing space.
    row("/N letter refused", "/N ", "12", 0, 46, "a", "");
    row("/N digit", "/N ", "12", 0, 46, "7", "7");
    row("/N without space filters nothing", "/N", "12", 0, 46, "a", "a");
    // A mask of only spaces holds no directive, so even "%" passes.
    row("no mask passes anything", "   ", "", 0, 46, "%", "%");
    // Capitals.
    row("/K small letter stays small", "/K ", "", 0, 46, "a", "a");
    row("/K digit refused", "/K ", "", 0, 46, "1", "");
    row("/K with /> becomes capital", "/K /> ", "", 0, 46, "a", "A");
    // /> capitalises beyond ASCII: é comes back as É.
    row("/> alone", "/> ", "x", 0, 46, QString::fromUtf8("é"), QString::fromUtf8("É"));
    row("/BTW small letter refused", "/BTW ", "", 0, 46, "a", "");
    row("/BTW capital", "/BTW ", "", 0, 46, "A", "A");
    row("/BTW with /> takes small", "/> /BTW ", "", 0, 46, "a", "A");
    row("/EMAIL small letter", "/EMAIL ", "", 0, 46, "b", "b");
    row("/EMAIL at sign", "/EMAIL ", "x", 0, 46, "@", "@");
    row("/EMAIL dash refused", "/EMAIL ", "x", 0, 46, "-", "");
    row("/NP space", "/NP ", "AB", 0, 46, " ", " ");
    row("/NP small letter", "/NP ", "AB", 0, 46, "q", "q");
    row("/NP dot refused", "/NP ", "AB", 0, 46, ".", "");
    // The other character sets.
    row("/TEL plus", "/TEL ", "", 0, 46, "+", "+");
    row("/TEL space", "/TEL ", "", 0, 46, " ", " ");
    row("/TEL letter", "/TEL ", "", 0, 46, "x", "");
    row("/TIME colon", "/TIME ", "", 0, 46, ":", ":");
    row("/TIME dot refused", "/TIME ", "", 0, 46, ".", "");
    row("/KK dash", "/KK ", "", 0, 46, "-", "-");
    row("/NM dash", "/NM ", "", 0, 46, "-", "-");
    row("/NM slash refused", "/NM ", "", 0, 46, "/", "");
    row("/D slash", "/D ", "", 0, 46, "/", "/");
    row("/NC bracket", "/NC ", "", 0, 46, "(", "(");
    row("/NC letter refused", "/NC ", "", 0, 46, "a", "");
    row("/NS space refused", "/NS ", "ab", 0, 46, " ", "");
    row("/NS letter", "/NS ", "ab", 0, 46, "z", "z");
    row("/C space refused", "/C ", "ab", 0, 46, " ", "");
    row("/Q question mark", "/Q ", "", 0, 46, "?", "?");
    row("/Q letter refused", "/Q ", "", 0, 46, "a", "");
    // The apostrophe always arrives as an acute accent, which a character filter refuses.
    row("apostrophe no filter", "", "O", 0, 46, "'", acute);
    row("apostrophe under /NS", "/NS ", "O", 0, 46, "'", acute);
    // /NS lets the acute accent through, while /K refuses it.
    row("apostrophe under /K", "/K ", "O", 0, 46, "'", "");
    // A refused key stays refused through the later filters.
    row("refused then /NS", "/N /NS ", "", 0, 46, "a", "");
    // Decimals: comma locale, text 12,50 has two decimals.
    row("/DP2 limit reached", "/S /DP2 ", "12,50", 0, 44, "3", "");
    row("/DP2 whole text selected", "/S /DP2 ", "12,50", 5, 44, "3", "3");
    row("/DP2 partly selected", "/S /DP2 ", "12,50", 2, 44, "3", "");
    // One decimal still leaves room, /DP3 allows a third, and text without a separator has no
    // decimals yet.
    row("/DP2 one decimal", "/S /DP2 ", "12,5", 0, 44, "3", "3");
    row("/DP3 with two decimals", "/S /DP3 ", "12,50", 0, 44, "3", "3");
    row("/DP2 no separator yet", "/S /DP2 ", "1250", 0, 44, "3", "3");
    // In a comma locale the point is no separator, so "12.50" counts no decimals and the digit
    // goes in.
    row("/DP2 counts the locale separator only", "/S /DP2 ", "12.50", 0, 44, "3", "3");
    row("/DP1 point locale", "/S /DP1 ", "3.5", 0, 46, "1", "");
    // /S lets in only one separator, and in a comma locale it also refuses the point. A second
    // separator is accepted when the box is empty or when the selection covers the whole text
    // ("1,5" with 3 selected).
    row("/S second comma", "/S /DP2 ", "12,5", 0, 44, ",", "");
    row("/S point after comma", "/S /DP2 ", "12,5", 0, 44, ".", "");
    row("/S first comma", "/S ", "12", 0, 44, ",", ",");
    row("/S letter", "/S ", "12", 0, 44, "a", "");
    row("/S second separator on empty box", "/S ", "", 0, 44, ",", ",");
    row("/S second separator whole selection", "/S ", "1,5", 3, 44, ",", ",");
    // Minus sign.
    row("/N- /NEG minus in empty box", "/N- /NEG ", "", 0, 46, "-", "-");
    row("/N- /NEG minus in blank box", "/N- /NEG ", "  ", 0, 46, "-", "-");
    row("/N- /NEG minus after digit", "/N- /NEG ", "5", 0, 46, "-", "");
    row("/N- /NEG digit after digit", "/NEG /N- ", "5", 0, 46, "6", "6");
    row("/N- letter", "/N- ", "", 0, 46, "x", "");
}

void TestCheckMask::filters()
{
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(int, separator);
    QFETCH(QString, key);
    QFETCH(QString, result);

    // Each row sets its own separator before the call, so no row depends on the one before it.
    UseDecimalSeparator(ushort(separator));
    // Only the first character of key is typed. CheckMask takes code by reference and may rewrite
    // it.
    ushort code = key.at(0).unicode();
    const bool accepted = CheckMask(text, mask, code, selected);
    QCOMPARE(accepted, !result.isEmpty());
    // A refusal must also clear code to 0. An accepted key must come back as the expected
    // character, which may differ from the one typed.
    if (result.isEmpty())
        QCOMPARE(code, ushort(0));
    else
        QCOMPARE(QString(QChar(code)), result);
}

QTEST_APPLESS_MAIN(TestCheckMask)
#include "tst_checkmask.moc"
