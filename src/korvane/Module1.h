#pragma once

#include "Database.h"

#include <QDate>
#include <QString>

// Korvane's program-wide state and its start-up.
class TransferForm;

namespace Module1
{

extern QString DatabasePath;
extern Database Db; // open from start-up to the end of the program
// 0: the input dialog opens empty; 1 or more: it shows InputText.
extern int DialogPreset;

// Start-up up to the main window: decimal separator, database with the tables it lacks,
// dialog preset. On failure the message names the database and the reason.
Status StartKorvane(const QString& databaseLocation);

// The screen text with a number from table taal, or "....." when the table has none.
QString Translate(int n);
QString Translate(Database& db, int n);
// Texts are read once; a new database (tests) reads them again.
void ForgetTexts();

// What the pigeon grid starts from: the first two characters of text 31, the last two
// digits of the year, twenty zeros.
struct EntryStart {
    QString country, year, band;
};
EntryStart EntryDefaults(const QDate& today = QDate::currentDate());
// The transfer window's first entries: the country and year above, and the band of the
// fancier shown, whose short bands complete from his own last band (twenty zeros only when
// he has none).
void StartEntries(TransferForm& form, const QDate& today = QDate::currentDate());

} // namespace Module1
