/*
 * Lays out the clock's fixed-width records in an array shaped like ClockLink::RecordData. PutField
 * writes one field, and the Fill functions place each field at its fixed offset. RecordText reads
 * the staged bytes back as text, and CutForClock names the fancier fields that the widths shorten.
 * Bytes after the last field written keep what they held before.
 */
#include "linking/ClockRecords.h"

#include "platform/junior/AnsiText.h"
#include "shell/PigeonValues.h"
#include "shell/ValueText.h"

#include <QStringList>

namespace
{

QString text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// A number field as the clock's 8 characters carry it, with the user's decimal separator.
QString numberText(const QVariant& value)
{
    // Writes up to seven significant digits, so 4.123456789 becomes "4.123457". The dot is
    // replaced by a comma when the user's separator matches the tested value.
    if (value.isNull())
        return {};
    QString written = QString::number(value.toDouble(), 'g', 7);
    if (DecimalSeparator() == 44)
        written.replace(QLatin1Char('.'), QLatin1Char(','));
    return written;
}

// Pads, then cuts, so ("AB", "00000000", 8) gives "AB000000" and a longer value keeps its first
// width characters.
QString left(const QString& value, const QString& pad, int width)
{
    return (value + pad).left(width);
}

} // namespace

// Exactly width bytes are written. Encoded bytes past width are dropped, and places the text does
// not reach become spaces.
void PutField(ClockRecord& record, int at, const QString& value, int width)
{
    const QByteArray bytes = AnsiText::Encode(FixedField::Fit(value, width));
    for (int i = 0; i < width; ++i)
        record[size_t(at + i)] =
            i < bytes.size() ? ClockLink::Byte(bytes.at(i)) : ClockLink::Byte(' ');
}

QString RecordText(const ClockRecord& record, int count)
{
    QByteArray bytes;
    // The text stops at the first zero byte, so a cleared record reads as empty.
    for (int i = 0; i < count && record[size_t(i)] != 0; ++i)
        bytes.append(char(record[size_t(i)]));
    return AnsiText::Decode(bytes);
}

void FillFancierRecord(ClockRecord& record, const QVariant& licence, const QVariant& name,
                       const QVariant& adress, const QVariant& zip, const QVariant& city,
                       const QVariant& kxx, const QVariant& kyy)
{
    // The licence is trimmed and filled with "0" to 8 characters, so an empty licence becomes
    // "00000000".
    PutField(record, 0, left(text(licence).trimmed(), QStringLiteral("00000000"), 8), 8);
    PutField(record, 8, left(text(name), QString(25, QLatin1Char(' ')), 25), 25);
    PutField(record, 33, left(text(adress), QString(25, QLatin1Char(' ')), 25), 25);
    PutField(record, 58, left(text(zip), QString(6, QLatin1Char(' ')), 6), 6);
    PutField(record, 64, left(text(city), QString(20, QLatin1Char(' ')), 20), 20);
    PutField(record, 84, left(numberText(kxx), QString(8, QLatin1Char(' ')), 8), 8);
    PutField(record, 92, left(numberText(kyy), QString(8, QLatin1Char(' ')), 8), 8);
}

void FillPigeonRecord(ClockRecord& record, const QVariant& elcode, const QVariant& country,
                      const QVariant& year, const QVariant& band, const QVariant& sex,
                      const QVariant& color, bool fleety)
{
    // The layout is: chip 0 to 7, country 8 to 10, year 11 to 12, a dash at 13, then the band. The
    // sex follows at 21, or at 24 when fleety is set; fleety also writes the colour at 25 to 28.
    const int bandWidth = fleety ? 10 : 7;
    // Only a text that IsChip accepts is normalised; any other text is placed as it stands.
    const QString chip = Chip::IsChip(text(elcode)) ? Chip::Normalised(text(elcode)) : text(elcode);
    PutField(record, 0, left(chip, QStringLiteral("00000000"), 8), 8);
    PutField(record, 8, left(text(country), QStringLiteral("   "), 3), 3);
    // A year of one digit is filled with a blank: "5" + "0" would be another year.
    PutField(record, 11, text(year).isEmpty() ? QStringLiteral("00") : text(year), 2);
    PutField(record, 13, QStringLiteral("-"), 1);
    // The band is aligned right: "123" in width 7 is four spaces then "123". A longer band keeps
    // its last characters.
    PutField(record, 14, (QString(bandWidth, QLatin1Char(' ')) + text(band)).right(bandWidth),
             bandWidth);
    // Only exactly "F" is written as F; any other sex becomes a blank.
    PutField(record, 14 + bandWidth,
             text(sex) == QLatin1String("F") ? QStringLiteral("F") : QStringLiteral(" "), 1);
    if (fleety)
        PutField(record, 25, left(text(color), QStringLiteral("    "), 4), 4);
}

QString CutForClock(const QVariant& name, const QVariant& adress, const QVariant& zip,
                    const QVariant& city)
{
    struct Field {
        const char* what;
        QString value;
        int width;
    };
    const Field fields[] = {{"name", text(name), 25},
                            {"address", text(adress), 25},
                            {"zip", text(zip), 6},
                            {"city", text(city), 20}};
    QStringList cut;
    for (const Field& f : fields) {
        // Compares character counts with the same widths FillFancierRecord uses, so a 30-character
        // name adds "name cut to 25 characters".
        if (f.value.size() > f.width)
            cut << QStringLiteral("%1 cut to %2 characters")
                       .arg(QLatin1String(f.what))
                       .arg(f.width);
    }
    return cut.join(QStringLiteral(", "));
}
