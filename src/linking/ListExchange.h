#pragma once

#include "linking/PigeonGrid.h"
#include "platform/Database.h"
#include "shell/Csv.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A fancier's pigeon list and the fancier list to and from spreadsheet files (CSV). An
// import checks every line first and takes all of them or none; what it refuses is said line
// by line.
namespace ListExchange
{

// The bounds of what a file may bring: the pigeons of one fancier, the characters of a field
// (a text field of the older program's database holds 255).
constexpr int MaxPigeons = 10000;
constexpr int MaxFieldLength = 255;
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

struct Pigeon {
    QString country, year, band, colour, sex, elcode;
};
struct Fancier {
    QString licence, name, address, zip, city, district, telephone, fax, email;
};

// The file's text: a header row and one row per stored pigeon (fancier) in the stored order.
QByteArray PigeonListFile(Database& db, int fancierId, QString* error);
QByteArray FancierListFile(Database& db, QString* error);

// The lines of a file as they would be stored, and the lines refused ("line 4: ...").
template <typename T> struct Checked {
    QList<T> rows;
    QStringList refused;
};
// A file that yields no pigeon is refused unless allowEmpty (the user asked for an empty list).
// encoding: how the file's bytes are text (Unicode told from the bytes, or the clubs' ANSI).
Checked<Pigeon> CheckPigeonList(Database& db, int fancierId, const QByteArray& file,
                                bool allowEmpty = false,
                                Csv::Encoding encoding = Csv::Encoding::Unicode);
Checked<Fancier> CheckFancierList(Database& db, const QByteArray& file,
                                  Csv::Encoding encoding = Csv::Encoding::Unicode);

// The linking window's list as it stands (its rows with a band or a chip), as a file.
QByteArray PigeonGridFile(const PigeonGrid& grid);
// The checked rows in place of the grid's rows; nothing is stored until the list is saved.
void FillPigeonGrid(Database& db, PigeonGrid& grid, const QList<Pigeon>& pigeons);

// In one transaction: the fancier's stored list is kept in the list history and replaced by
// the checked rows (the whole database copied first, once a day).
Status ReplacePigeonList(Database& db, int fancierId, const QList<Pigeon>& pigeons);
// In one transaction: the checked fanciers are added (active).
Status AddFanciers(Database& db, const QList<Fancier>& fanciers);

} // namespace ListExchange
