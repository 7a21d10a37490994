#pragma once

#include <QByteArray>
#include <QString>

// What a chip, a federation band and a licence are, and when two of them are the same. Every
// way a value comes in (the grids, the antenna, every clock, the files, plomar-cli) asks here,
// so that a value taken on one path is never bent on another.

namespace Chip
{

// The chip as it is stored and compared: 8 hexadecimal digits in capitals. Surrounding
// blanks do not count; lower-case digits are taken in capitals.
QString Normalised(const QString& text);
// The text is a chip (after Normalised), or is blank (no chip).
bool IsChip(const QString& text);
bool IsBlank(const QString& text);
// Why the text is not a chip, for a message; empty when it is one or blank.
QString Refusal(const QString& text);
// Two stored values name the same chip (a blank is no chip and matches nothing).
bool Same(const QString& a, const QString& b);

} // namespace Chip

namespace Band
{

// A federation band is compared as the number it is: "7777771" and "0007777771" are the
// same band. Letters count in capitals; blanks around do not count.
QString Key(const QString& band);
// The whole federation band: country (capitals, blanks around dropped), year and band.
QString Key(const QString& country, const QString& year, const QString& band);
// "BE-26-0001234" as a message names a pigeon.
QString Shown(const QString& country, const QString& year, const QString& band);

} // namespace Band

namespace Licence
{

// A licence is none (blank) or 8 digits, and a licence is one fancier's.
constexpr int Digits = 8;
bool IsValid(const QString& text);
// Why the text is not a licence, for a message; empty when it is one or blank.
QString Refusal(const QString& text);

// The twelve characters the Valdar clock keeps: the licence followed by "0", or twelve
// blanks for a fancier without one. Twelve "0" mark a combine.
QByteArray ForClock(const QString& licence);
QByteArray CombineMark();

// What twelve characters from the Valdar clock are.
struct FromClock {
    enum class Kind { None, Licence, Combine, Invalid };
    Kind kind = Kind::None;
    QString licence; // the 8 digits (Licence), the characters as read (Invalid)
};
FromClock ReadFromClock(const QString& twelve);

} // namespace Licence

namespace FixedField
{

// text in exactly width characters: cut, or filled with pad on the right (alignLeft) or on
// the left. A stored field shorter than its place never shifts the fields after it.
QString Fit(const QString& text, int width, QChar pad = QLatin1Char(' '), bool alignLeft = true);

} // namespace FixedField
