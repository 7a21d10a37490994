/*
 * Builds the byte records the PC sends to the Valdar clock. Each public function lays its fields
 * out at fixed widths through the local padding helper, then closes the record with CR through the
 * other helper. The caller adds AppendChecksum after that, so the CR is counted in the sum.
 */
#include "transfer/ValdarRecords.h"

#include "platform/junior/AnsiText.h"
#include "shell/PigeonValues.h"
#include "shell/ValueText.h"

namespace ValdarRecords
{

namespace
{
// Fit's result is encoded, then a full run of pad bytes is appended and left() keeps exactly width
// bytes. Short text is filled and long text is cut. For example, "Jan" at width 20 gives "Jan" and
// 17 blanks.
QByteArray fixed(const QString& text, int width, char pad)
{
    // The width in bytes on the line, whatever the text held (a character the code page
    // lacks is one byte too).
    return (AnsiText::Encode(FixedField::Fit(text, width, QLatin1Char(pad))) +
            QByteArray(width, pad))
        .left(width);
}

// Takes the record by value and returns it with CR appended.
QByteArray withCr(QByteArray record)
{
    record.append(Cr);
    return record;
}
} // namespace

// Bytes are summed as unsigned, so codes above 127 add positively. For example, "AB" plus CR sums
// to 65+66+13 = 144, and the byte 144 is appended. A sum of 300 would give 44.
QByteArray AppendChecksum(const QByteArray& record)
{
    int sum = 0;
    for (const char c : record)
        sum += static_cast<unsigned char>(c);
    return record + char(sum % 256);
}

// The licence bytes from Licence::ForClock are taken as they come; only the name is fitted here.
QByteArray FancierRecord(const QString& licence, const QString& name)
{
    return withCr(Licence::ForClock(licence) + fixed(name, 20, ' '));
}

QByteArray CombineRecord(const QString& name)
{
    // Same layout as the fancier record, with the combine mark in the licence's place.
    return withCr(Licence::CombineMark() + fixed(name, 20, ' '));
}

QByteArray NamesRecord(const QList<int>& memberIds, const QStringList& names)
{
    QByteArray block;
    // Stops at the first place whose id is not positive. Ids {5, 0, 7} give one name, and the rest
    // of the 60 bytes stays blank.
    for (int k = 0; k < 3 && k < memberIds.size() && memberIds.at(k) > 0; ++k)
        block += fixed(NullText(names.value(k), QStringLiteral(" ")), 20, ' ');
    return withCr((block + QByteArray(60, ' ')).left(60));
}

QByteArray CountRecord(int count)
{
    // Keeps the last three characters after a "000" prefix. A count of 7 gives "007", and 1234
    // gives "234".
    return withCr((QByteArray("000") + QByteArray::number(count)).right(3));
}

QByteArray PigeonRecord(const QVariant& country, int memberMark, const QVariant& year,
                        const QVariant& band, const QVariant& sex, const QVariant& elcode,
                        const QString& sexMark)
{
    // Every field fills its place, so a short country or year never shifts what follows.
    QByteArray r = fixed(NullText(country, QStringLiteral("XX")), 2, ' ');
    // One digit: the member's place 1 to 3, otherwise 0.
    r += QByteArray::number(memberMark >= 1 && memberMark <= 3 ? memberMark : 0);
    r += "000";
    r += fixed(NullText(year, QStringLiteral("00")), 2, ' ');
    // Eleven zeros are prefixed and the last seven characters kept. "1234" becomes "0001234", and
    // a longer band keeps its last seven.
    r += AnsiText::Encode(
        (QStringLiteral("00000000000") + NullText(band, QStringLiteral("00"))).right(7));
    // A pigeon with no sex gets a blank. Otherwise the form's sex mark is fitted to one byte.
    r += NullText(sex).isEmpty() ? QByteArray(" ") : fixed(sexMark, 1, ' ');
    const QString chip = elcode.isNull() ? QString() : elcode.toString();
    // The chip has no fixed width and ends the record. A null chip leaves the record ending at the
    // sex byte.
    r += AnsiText::Encode(Chip::IsChip(chip) ? Chip::Normalised(chip) : chip);
    return withCr(r);
}

QByteArray BadgeCountRecord(int count)
{
    // Clamped to 0..5, so always one digit.
    return withCr(QByteArray::number(qBound(0, count, 5)));
}

QString ShownBadge(const QVariant& badge)
{
    const QString text = NullText(badge, QString());
    bool number = !text.isEmpty();
    for (const QChar c : text)
        number = number && c.isDigit();
    // Only all-digit text shorter than ten characters is zero-filled. "42" becomes "0000000042",
    // while "A42" and an eleven-digit number stay as they are.
    return number && text.size() < 10 ? text.rightJustified(10, QLatin1Char('0')) : text;
}

QByteArray BadgeRecord(const QVariant& badge)
{
    // Ten characters, as the badge grid shows them: a number with its leading zeros.
    const QString shown =
        NullText(badge).isEmpty() ? QStringLiteral("1111111111") : ShownBadge(badge);
    return withCr(fixed(shown, 10, ' '));
}

} // namespace ValdarRecords
