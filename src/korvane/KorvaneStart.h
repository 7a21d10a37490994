#pragma once

#include "platform/Database.h"
#include "platform/Status.h"

#include <QDate>
#include <QString>

class TransferForm;

// Korvane's start-up, and what its transfer window starts from.
namespace KorvaneStart
{

// Start-up up to the main window: the decimal separator, and the database opened with the
// tables it lacks into db. On failure the message names the database and the reason.
Status Open(const QString& databaseLocation, Database* db);

// What the pigeon grid starts from: the first two characters of text 31 (firstCountry),
// the last two digits of the year, twenty zeros.
struct EntryStart {
    QString country, year, band;
};
EntryStart EntryDefaults(const QString& firstCountry, const QDate& today = QDate::currentDate());
// The transfer window's first entries: the country and year above, and the band of the
// fancier shown, whose short bands complete from his own last band (twenty zeros only when
// he has none).
void StartEntries(TransferForm& form, const QDate& today = QDate::currentDate());

} // namespace KorvaneStart
