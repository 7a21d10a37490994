/*
 * Holds the number reading that follows the user's decimal separator, text trimming and cleaning,
 * and the key filter behind the text boxes' masks. CheckMask looks for each directive of kFilters
 * and a few others in the mask, and any of them may set keyCode to 0 to refuse it. NumberValue and
 * the decimal limits of CheckMask ask DecimalSeparator on each call, so a change of locale applies
 * at once. Point-separated text is read by leadingNumber; comma-separated text goes through a
 * Dutch QLocale.
 */
#include "shell/ValueText.h"

#include <QStringView>
#include <cmath>

ushort DecimalSeparatorOf(const QLocale& locale)
{
    const QString zero = locale.toString(0.0, 'f', 1);
    // Falls back to 46, a point, when "0.0" comes out as a single character.
    return zero.size() > 1 ? zero.at(1).unicode() : 46;
}

ushort DecimalSeparator()
{
    // Asked for every number read: the locale's own mark, written out only when it is not
    // one character.
    const QLocale locale;
    const QString mark = locale.decimalPoint();
    // decimalPoint is a string here; when it is not one character, the mark written in "0.0" is
    // used.
    return mark.size() == 1 ? mark.at(0).unicode() : DecimalSeparatorOf(locale);
}

namespace
{

// directive is matched as a substring of the mask, trailing space included, so "/N " does not
// match "/NS " or "/NM ".
struct Filter {
    const char* directive;
    const char* allowed; // nullptr: every character but the space passes
    bool inCapitals;
};

// The character filters, in the order they act.
const Filter kFilters[] = {
    {"/TEL ", "0123456789/.+ ", false},
    {"/TIME ", "0123456789:/-", false},
    {"/BTW ", "0123456789.-ABCDEFGHIJKLMNOPQRSTUVWXYZ", false},
    {"/EMAIL ", "0123456789._ABCDEFGHIJKLMNOPQRSTUVWXYZ@", true},
    {"/K ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", true},
    {"/KK ", "0123456789-", false},
    {"/NP ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ", true},
    {"/N ", "0123456789", false},
    {"/NM ", "0123456789-", false},
    {"/D ", "0123456789/-", false},
    {"/NC ", "0123456789()-/.", false},
    {"/NS ", nullptr, false},
    {"/C ", nullptr, false},
    {"/Q ", "0123456789-?", false},
    {"/S ", "0123456789.,", false},
};

bool has(const QString& mask, const char* directive)
{
    return mask.contains(QLatin1String(directive), Qt::CaseSensitive);
}

void applyFilter(const Filter& filter, ushort& key)
{
    // 0 means already refused, so each later filter leaves it 0.
    if (key == 0)
        return;
    QChar c(key);
    if (!filter.allowed) {
        if (c == QLatin1Char(' '))
            key = 0;
        return;
    }
    // Only the test uses capitals; key keeps its case, so "/EMAIL " lets "a" through as "a".
    if (filter.inCapitals)
        c = c.toUpper();
    if (!QLatin1String(filter.allowed).contains(c))
        key = 0;
}

const Filter& filterFor(const char* directive)
{
    for (const Filter& f : kFilters) {
        if (qstrcmp(f.directive, directive) == 0)
            return f;
    }
    // Called only with "/S ", which kFilters holds.
    Q_UNREACHABLE();
}

// Reads the leading number of a text the way a point-separated number is read: blanks
// anywhere are skipped, reading stops at the first character that cannot continue it.
double leadingNumber(const QString& text)
{
    QString digits;
    bool seenPoint = false, seenDigit = false, seenExponent = false;
    for (const QChar c : text) {
        // Blanks anywhere are skipped: "1 2.5" reads as 12.5.
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n'))
            continue;
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            seenDigit = true;
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) &&
                   (digits.isEmpty() ||
                    (seenExponent && digits.back().toUpper() == QLatin1Char('E')))) {
            digits += c;
        } else if (c == QLatin1Char('.') && !seenPoint && !seenExponent) {
            digits += c;
            seenPoint = true;
        } else if ((c.toUpper() == QLatin1Char('E') || c.toUpper() == QLatin1Char('D')) &&
                   seenDigit && !seenExponent) {
            digits += QLatin1Char('E');
            seenExponent = true;
        } else {
            break;
        }
    }
    // Drop a dangling exponent or sign that no digit followed.
    while (!digits.isEmpty() && !digits.back().isDigit() && digits.back() != QLatin1Char('.'))
        digits.chop(1);
    bool ok = false;
    const double value = digits.toDouble(&ok);
    // Text without a leading number, such as "abc", gives 0.
    return ok ? value : 0.0;
}

} // namespace

bool CheckMask(const QString& text, const QString& mask, ushort& keyCode, int selectedLength)
{
    // The apostrophe is swapped before any filter, so the masks judge code 180.
    if (keyCode == '\'')
        keyCode = 180; // the acute accent

    // Capitals come before the filters, so with "/> " and "/K " a typed lower-case letter passes
    // as its capital.
    if (has(mask, "/> "))
        keyCode = QChar(keyCode).toUpper().unicode();

    for (const Filter& filter : kFilters) {
        if (has(mask, filter.directive))
            applyFilter(filter, keyCode);
    }

    // The limits on decimals only matter when the key does not replace the whole text.
    if (text.size() != selectedLength) {
        const QChar separator(DecimalSeparator());
        const int at = text.indexOf(separator);
        // Each /DPn present refuses any key once the text already has n digits after the
        // separator: "/DP2 " with "3,14" in a comma locale refuses.
        for (int digitsAllowed = 9; digitsAllowed >= 1; --digitsAllowed) {
            const QString directive = QStringLiteral("/DP%1 ").arg(digitsAllowed);
            if (mask.contains(directive) && at >= 0 && text.size() - at - 1 == digitsAllowed)
                keyCode = 0;
        }
        if (has(mask, "/S ")) {
            applyFilter(filterFor("/S "), keyCode);
            // A second separator is refused once the text holds one; in a comma locale a point is
            // refused too when a comma is there.
            if ((keyCode == '.' || keyCode == ',') && at >= 0)
                keyCode = 0;
        }
    }

    // "/N- " is not in kFilters, so it is applied on its own here.
    if (has(mask, "/N- ")) {
        static const Filter minusFilter{"/N- ", "0123456789-", false};
        applyFilter(minusFilter, keyCode);
    }
    // A minus is refused as soon as the text holds anything but spaces.
    if (has(mask, "/NEG ") && keyCode == '-' && !TrimSpaces(text).isEmpty())
        keyCode = 0;

    return keyCode != 0;
}

QString TrimSpaces(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString NullText(const QVariant& value, const QString& defaultText)
{
    if (value.isNull())
        return defaultText;
    // Only spaces are trimmed: a value of tabs is not blank here.
    const QString trimmed = TrimSpaces(value.toString());
    return trimmed.isEmpty() ? defaultText : trimmed;
}

float NumberValue(const QVariant& value)
{
    if (value.isNull())
        return 0.0f;
    const ushort separator = DecimalSeparator();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Numeric variants convert directly, but only under a comma or point separator; any other
        // separator gives 0.
        return separator == 44 || separator == 46 ? value.toFloat() : 0.0f;
    default:
        break;
    }
    const QString text = value.toString();
    // A lone separator reads as 0.
    if (text.isEmpty() || text == QString(QChar(separator)))
        return 0.0f;
    if (separator == 44) {
        static const QLocale commaLocale(QLocale::Dutch, QLocale::Netherlands);
        bool ok = false;
        // The whole trimmed text must parse: "12,5" gives 12.5, "12,5 kg" gives 0.
        const float number = commaLocale.toFloat(text.trimmed(), &ok);
        return ok ? number : 0.0f;
    }
    if (separator == 46)
        return static_cast<float>(leadingNumber(text));
    return 0.0f;
}

int RoundToInt(double value)
{
    // nearbyint follows the current rounding mode, to nearest even by default: 2.5 gives 2, 3.5
    // gives 4.
    return static_cast<int>(std::nearbyint(value));
}

bool HasNonDigit(QString& text)
{
    // The trimmed text is written back to the caller whatever the result.
    text = TrimSpaces(text);
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return true;
    }
    return false;
}

QString RemoveControlChars(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // Keeps codes from 32 up except 127, so tab, CR and line feed are all dropped.
        if (c.unicode() >= 32 && c.unicode() != 127)
            result += c;
    }
    return result;
}

QString StripControlChars(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // Drops codes 0 to 10 only, so CR (13) and the other controls above 10 stay.
        if (c.unicode() > 10)
            result += c;
    }
    return result;
}

QString RemoveSpaces(const QString& text)
{
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}

QString Counted(int n, const QString& one, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString Quoted(const QString& value, int max)
{
    // With max 40, a 50-character value shows its first 37 characters and "...", 40 in all.
    const QString shown = value.size() > max ? value.left(max - 3) + QStringLiteral("...") : value;
    return QLatin1Char('"') + shown + QLatin1Char('"');
}
