#pragma once

#include "platform/Database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// The one way a fancier's stored pigeon list is replaced: a save of the linking window, a
// download from any clock, a list import, a kept list put back. Inside one transaction it
// locks the fancier, checks every pigeon by the value rules (a chip is 8 hexadecimal digits
// and one pigeon's; a band is once in the list), keeps the replaced list in the history and
// writes the new one; a refused list changes nothing and says why, pigeon by pigeon.
namespace PigeonLists
{

// The pigeon table and its fields as a program's database names them.
struct Table {
    QString table, owner, country, year, band, sex, elcode;
    QString volring; // the joined band, empty where the table has none
    QString fancierTable, fancierName;
    bool history = false; // earlier lists are kept (listhistory)

    static const Table& Plomar();
    static const Table& Korvane();
};

struct Pigeon {
    QString country, year, band, sex, elcode;
    QVariantMap
        other;      // further fields of the table by name (colour, security, a volring of its own)
    QString origin; // where it came from, for a message: "line 4", "pigeon 7 of the clock"
};

// What a replace did.
struct Report {
    int replaced = 0; // pigeons the fancier had
    int stored = 0;
    int linked = 0; // of them with a chip
};

// A pigeon of a list that cannot be stored, and why.
struct Fault {
    int row = 0;  // its index in the list
    QString text; // "BE-26-0001234 (line 4): the El. band ... is on pigeon ... already"
};
// The faults of the list: a chip that is no chip, a chip or a band twice in the list (the
// second one is at fault), a chip another fancier's pigeon carries. Chips are put in
// capitals in rows. Empty when the list can be stored as it stands; a database that cannot
// be read is one fault with row -1.
QList<Fault> Check(Database& db, const Table& t, int fancierId, QList<Pigeon>* rows);
// The faults the list has on its own, without the database: what could not come back from a
// clock it went to.
QList<Fault> ListFaults(QList<Pigeon>* rows);
QStringList Lines(const QList<Fault>& faults);
// The rows without the faulty ones.
QList<Pigeon> Without(const QList<Pigeon>& rows, const QList<Fault>& faults);

// The message of a refused list.
QString RefusedText(const QList<Fault>& faults);

// Replaces the fancier's pigeons by rows in one transaction of its own. first runs inside it,
// after the fancier is locked and before anything is checked (a check that the list was not
// changed elsewhere, the fancier record saved with the list: a new one gives its id).
Status Replace(Database& db, const Table& t, int fancierId, const QList<Pigeon>& rows,
               Report* report = nullptr, const std::function<Status(int* fancierId)>& first = {});
// The same within a transaction the caller holds (several fanciers of one download).
Status ReplaceWithin(Database& db, const Table& t, int fancierId, QList<Pigeon> rows,
                     Report* report = nullptr);

// Within a transaction: the fancier is this transaction's until it ends, and so are the
// chips (two saves at once never give one chip to two fanciers).
Status Lock(Database& db, const Table& t, int fancierId);

// The pigeon of another fancier that carries the chip: "BE-26-0001234 of Jan Peeters", or
// empty when none does (chips compared in capitals).
QString ChipHolder(Database& db, const Table& t, const QString& chip, int exceptFancier,
                   QString* error = nullptr);

} // namespace PigeonLists
