#include "korvane/KorvaneStart.h"

#include "transfer/TransferForm.h"

#include "korvane/KorvaneSchema.h"
#include "shell/ValueText.h"

#include <QLocale>

namespace KorvaneStart
{

Status Open(const QString& databaseLocation, Database* db)
{
    QString error;
    *db = KorvaneSchema::OpenKorvaneDatabase(DatabaseLocation::parse(databaseLocation), &error);
    if (!db->isOpen())
        return Status::failure(error);
    return Status::success();
}

EntryStart EntryDefaults(const QString& firstCountry, const QDate& today)
{
    return {firstCountry.left(2), QString::number(today.year()).right(2),
            QString(20, QLatin1Char('0'))};
}

void StartEntries(TransferForm& form, const QDate& today)
{
    const EntryStart entry = EntryDefaults(form.text(31), today);
    form.EntryCountry = entry.country;
    form.EntryYear = entry.year;
    if (form.EntryBand.isEmpty())
        form.EntryBand = entry.band;
}

} // namespace KorvaneStart
