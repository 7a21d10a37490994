#pragma once

#include "platform/Database.h"
#include "platform/Status.h"

#include <QString>
#include <QVariant>
#include <vector>

// What a download read, kept in memory until the clock's list has ended: then it is stored
// in one transaction, so a download that ends early changes nothing.
namespace ClockDownload
{

struct Fancier {
    QString licence;
    int id = 0;             // a fancier of the club database, or 0: added when stored
    QVariantList newRecord; // licence, name, sort, adress, zip, city, kxx, kyy
    bool replacePigeons = false;
};

struct Pigeon {
    int owner = 0; // index into the fanciers read
    QString elcode, country, year, band, sex;
    QVariant color;
};

struct Download {
    std::vector<Fancier> fanciers;
    std::vector<Pigeon> pigeons;
    int leftOut = 0; // pigeons of the clock the user chose not to store
};

// Pigeons of the clock that cannot be stored (a chip that is no chip, a chip or a band twice,
// a chip of another fancier) are named before anything is stored: on Yes the others are
// stored, on No nothing. False when nothing is to be stored.
bool LeaveOutFaulty(Database& db, Download& download);

// Everything read, in one transaction: new fanciers (active, so the fancier window lists
// them), then each fancier's list through the list door. The whole database is copied first
// when lists are replaced.
Status Store(Database& db, Download& download);

} // namespace ClockDownload
