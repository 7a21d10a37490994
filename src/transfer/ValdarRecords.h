#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The text records of the Valdar clock's dialogue, as bytes on the line (the clubs' ANSI
// code page). Every record but the pigeon count ends with CR and a checksum character.
namespace ValdarRecords
{

constexpr char Esc = 27;
constexpr char Cr = 13;

// The record followed by the character whose code is the low byte of the sum of its
// character codes (CR included).
QByteArray AppendChecksum(const QByteArray& record);

// Licence followed by "0" cut to 12 (twelve blanks for a fancier without one), name padded
// or cut to 20, CR.
QByteArray FancierRecord(const QString& licence, const QString& name);
// A combine: twelve "0" and its name.
QByteArray CombineRecord(const QString& name);
// The members' names, 20 characters each, for the places taken in order (a place counts
// only when every place before it is taken), padded to 60, CR.
QByteArray NamesRecord(const QList<int>& memberIds, const QStringList& names);
// The pigeon count as its last three digits, CR; no checksum.
QByteArray CountRecord(int count);
// One pigeon: country 2, member mark 1, "000", year 2, band 7 (zero-filled on the left),
// sex 1 (the mark or a space), the electronic band as stored, CR.
QByteArray PigeonRecord(const QVariant& country, int memberMark, const QVariant& year,
                        const QVariant& band, const QVariant& sex, const QVariant& elcode,
                        const QString& sexMark);
// The badge count (at most five) in digits, CR.
QByteArray BadgeCountRecord(int count);
// A badge as the grid shows it: a number of fewer than ten digits with its leading zeros.
QString ShownBadge(const QVariant& badge);
// The badge in ten characters as shown ("1111111111" for a blank one; a longer one cut, a
// shorter text filled with blanks), CR.
QByteArray BadgeRecord(const QVariant& badge);

} // namespace ValdarRecords
