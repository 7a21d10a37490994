/*
 * Checks the value helpers: NullText, NumberValue under comma and point decimal separators,
 * HasNonDigit with its in-place trim, control-character stripping, space removal, choosing the
 * separator from a locale, and rounding. The decimal separator set by UseDecimalSeparator is state
 * shared between calls. numberValue therefore sets it again for every data row before calling
 * NumberValue, which takes no separator argument.
 */
#include "Fixtures.h"
#include "shell/ValueText.h"

#include <QtTest>

class TestValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nullText_data();
    void nullText();
    void numberValue_data();
    void numberValue();
    void hasNonDigit_data();
    void hasNonDigit();
    void stripAndRemove();
    void decimalSeparatorOfLocale();
    void roundsHalfToEven();
};

void TestValues::nullText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("expected");
    // A null QVariant, typed as a string or as an int, yields the default text as given.
    QTest::newRow("null with default") << QVariant(QMetaType(QMetaType::QString)) << " "
                                       << " ";
    QTest::newRow("null field of a number") << QVariant(QMetaType(QMetaType::Int)) << "00"
                                            << "00";
    QTest::newRow("spaces around") << QVariant("  word  ") << " "
                                   << "word";
    QTest::newRow("blank, empty default") << QVariant("   ") << ""
                                          << "";
    QTest::newRow("blank, default") << QVariant("   ") << "XX"
                                    << "XX";
    // Only spaces are trimmed: the trailing tab of " a\t" stays.
    QTest::newRow("tab kept") << QVariant(" a\t") << ""
                              << "a\t";
    QTest::newRow("number") << QVariant(12) << ""
                            << "12";
}

void TestValues::nullText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, defaultText);
    QFETCH(QString, expected);
    QCOMPARE(NullText(value, defaultText), expected);
}

void TestValues::numberValue_data()
{
    QTest::addColumn<int>("separator");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<float>("expected");
    // The rows in this loop are run under both separators, 44 (comma) and 46 (point), and must
    // give the same results.
    for (int sep : {44, 46}) {
        const QByteArray l = sep == 44 ? "comma: " : "point: ";
        QTest::newRow(l + "3") << sep << QVariant("3") << 3.0f;
        QTest::newRow(l + "null") << sep << QVariant(QMetaType(QMetaType::QString)) << 0.0f;
        QTest::newRow(l + "empty") << sep << QVariant("") << 0.0f;
        // A lone separator counts as zero under either separator.
        QTest::newRow(l + "lone separator") << sep << QVariant(QString(QChar(sep))) << 0.0f;
        // A stored number is passed through whatever the separator is.
        QTest::newRow(l + "stored number") << sep << QVariant(2.5) << 2.5f;
        QTest::newRow(l + "spaces around") << sep << QVariant(" 7 ") << 7.0f;
        QTest::newRow(l + "negative") << sep << QVariant("-4") << -4.0f;
    }
    QTest::newRow("comma: 1,5") << 44 << QVariant("1,5") << 1.5f;
    // Under a comma the whole text must be a number, so "12abc" gives 0. Under a point the leading
    // "12" is taken.
    QTest::newRow("comma: not a number") << 44 << QVariant("12abc") << 0.0f;
    QTest::newRow("comma: letters") << 44 << QVariant("abc") << 0.0f;
    QTest::newRow("point: 1.5") << 46 << QVariant("1.5") << 1.5f;
    QTest::newRow("point: leading number") << 46 << QVariant("12abc") << 12.0f;
    // Under a point a comma ends the number ("1,5" gives 1), blanks inside are dropped ("1 2"
    // gives 12), and an exponent counts ("2E3" gives 2000). An exponent with no digits is ignored.
    QTest::newRow("point: comma stops") << 46 << QVariant("1,5") << 1.0f;
    QTest::newRow("point: blanks inside") << 46 << QVariant("1 2") << 12.0f;
    QTest::newRow("point: letters") << 46 << QVariant("abc") << 0.0f;
    QTest::newRow("point: exponent") << 46 << QVariant("2E3") << 2000.0f;
    QTest::newRow("point: dangling exponent") << 46 << QVariant("5E") << 5.0f;
    // A separator that is neither 44 nor 46 yields 0 even for "5".
    QTest::newRow("other separator") << 39 << QVariant("5") << 0.0f;
}

void TestValues::numberValue()
{
    QFETCH(int, separator);
    QFETCH(QVariant, value);
    QFETCH(float, expected);
    UseDecimalSeparator(ushort(separator));
    QCOMPARE(NumberValue(value), expected);
}

void TestValues::hasNonDigit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("digits") << "12345678" << false << "12345678";
    QTest::newRow("digits with spaces around") << " 1234 " << false << "1234";
    // A space inside the digits counts as a non-digit, while spaces around them do not.
    QTest::newRow("space inside") << "12 34" << true << "12 34";
    QTest::newRow("letter") << "1234567a" << true << "1234567a";
    // Empty text has no non-digit, and a minus sign counts as one.
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("minus") << "-1" << true << "-1";
}

void TestValues::hasNonDigit()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QFETCH(QString, trimmed);
    QCOMPARE(HasNonDigit(text), expected);
    // HasNonDigit trims the caller's string, so the variable itself is compared after the call.
    QCOMPARE(text, trimmed); // trimmed in place
}

void TestValues::stripAndRemove()
{
    // The tab and line feed are removed and the carriage return is kept.
    QCOMPARE(StripControlChars(QStringLiteral("a\tb\r\n")), QStringLiteral("ab\r"));
    // Character 0 is removed and character 11 is kept, so only some control characters are
    // stripped.
    QCOMPARE(StripControlChars(QString(QChar(0)) + QChar(11) + QStringLiteral("x")),
             QString(QChar(11)) + QStringLiteral("x"));
    // Every space is removed, including the ones between words.
    QCOMPARE(RemoveSpaces(QStringLiteral(" de Vries  Jan ")), QStringLiteral("deVriesJan"));
}

void TestValues::decimalSeparatorOfLocale()
{
    // The locale's decimal separator is returned as a character code: 46 for the United States, 44
    // for the Belgian Dutch and German locales.
    QCOMPARE(DecimalSeparatorOf(QLocale(QLocale::English, QLocale::UnitedStates)), ushort(46));
    QCOMPARE(DecimalSeparatorOf(QLocale(QLocale::Dutch, QLocale::Belgium)), ushort(44));
    QCOMPARE(DecimalSeparatorOf(QLocale(QLocale::German, QLocale::Germany)), ushort(44));
}

void TestValues::roundsHalfToEven()
{
    // Halves round to the even neighbour (2.5 to 2, 3.5 to 4), and other values round to the
    // nearest integer (-0.6 to -1).
    QCOMPARE(RoundToInt(2.5), 2);
    QCOMPARE(RoundToInt(3.5), 4);
    QCOMPARE(RoundToInt(1.4), 1);
    QCOMPARE(RoundToInt(-0.6), -1);
}

QTEST_APPLESS_MAIN(TestValues)
#include "tst_values.moc"
