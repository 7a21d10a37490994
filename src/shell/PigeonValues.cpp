/*
 * Checks and normalises the pigeon identifiers kept as text (chips, federation bands and licences)
 * and pads fixed-width fields. Every check trims surrounding blanks before judging, so a value is
 * judged the same whichever path brought it. Each Refusal builds on its check and returns an empty
 * string for acceptable input. The licence functions convert between the stored eight digits and
 * the twelve characters a clock keeps, in both directions.
 */
#include "shell/PigeonValues.h"

#include "shell/ValueText.h"

namespace Chip
{

QString Normalised(const QString& text)
{
    return text.trimmed().toUpper();
}

bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

bool IsChip(const QString& text)
{
    // Read in place: every pigeon of an import passes here.
    const QStringView chip = QStringView(text).trimmed();
    if (chip.size() != 8)
        return false;
    for (const QChar c : chip) {
        const char16_t u = c.unicode();
        // Lower-case a to f pass here; Normalised turns them into capitals for storage and
        // comparison.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
        if (!hex)
            return false;
    }
    return true;
}

QString Refusal(const QString& text)
{
    // A blank means no chip, not a wrong one, so it gets no message.
    if (IsBlank(text) || IsChip(text))
        return {};
    return QStringLiteral(
               "the El. band %1 is not a chip: a chip is 8 hexadecimal digits (0-9, A-F)")
        .arg(Quoted(text.trimmed()));
}

bool Same(const QString& a, const QString& b)
{
    // Both sides are normalised, so " ab12cd34" matches "AB12CD34"; a blank a never matches, not
    // even a blank b.
    return !IsBlank(a) && Normalised(a) == Normalised(b);
}

} // namespace Chip

namespace Band
{

QString Key(const QString& band)
{
    QString key = band.trimmed().toUpper();
    int zeros = 0;
    // Stops one short of the end so an all-zero band keeps one digit: "000" gives "0",
    // "0007777771" gives "7777771".
    while (zeros < key.size() - 1 && key.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return key.mid(zeros);
}

QString Key(const QString& country, const QString& year, const QString& band)
{
    return country.trimmed().toUpper() + QLatin1Char('|') + year.trimmed() + QLatin1Char('|') +
           Key(band);
}

QString Shown(const QString& country, const QString& year, const QString& band)
{
    return country.trimmed() + QLatin1Char('-') + year.trimmed() + QLatin1Char('-') +
           band.trimmed();
}

} // namespace Band

namespace Licence
{

bool IsValid(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    if (t.size() != Digits)
        return false;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString Refusal(const QString& text)
{
    if (IsValid(text))
        return {};
    return QStringLiteral("the licence %1 is not %2 digits")
        .arg(Quoted(text.trimmed()))
        .arg(Digits);
}

QByteArray ForClock(const QString& licence)
{
    const QString t = licence.trimmed();
    if (t.isEmpty())
        return QByteArray(12, ' ');
    // Zeros are appended and the result cut to twelve: "12345678" gives "123456780000".
    return (t.toLatin1() + QByteArray(12, '0')).left(12);
}

QByteArray CombineMark()
{
    return QByteArray(12, '0');
}

FromClock ReadFromClock(const QString& twelve)
{
    const QString t = twelve.trimmed();
    if (t.isEmpty())
        return {FromClock::Kind::None, QString()};
    // Tested before the licence case, since twelve zeros would otherwise read as licence
    // "00000000".
    if (t == QString(12, QLatin1Char('0')))
        return {FromClock::Kind::Combine, QString()};
    // Sent as eight digits filled with "0" to twelve.
    const QString digits = t.left(Digits);
    if (t.size() == 12 && IsValid(digits) && t.mid(Digits) == QStringLiteral("0000"))
        return {FromClock::Kind::Licence, digits};
    if (t.size() == Digits && IsValid(t))
        return {FromClock::Kind::Licence, t};
    return {FromClock::Kind::Invalid, t};
}

} // namespace Licence

namespace FixedField
{

QString Fit(const QString& text, int width, QChar pad, bool alignLeft)
{
    // Too long: alignLeft keeps the start, otherwise the end, so Fit("12345", 3, ' ', false) gives
    // "345".
    if (text.size() >= width)
        return alignLeft ? text.left(width) : text.right(width);
    const QString fill(width - int(text.size()), pad);
    return alignLeft ? text + fill : fill + text;
}

} // namespace FixedField
