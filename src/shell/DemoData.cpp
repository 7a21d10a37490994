/*
 * Fills an empty database with demo content: ten clock texts in table language, then three
 * fanciers and four pigeons belonging to the first of them. Each part is skipped when its table
 * already holds any row. Each runs in its own transaction, which is rolled back at the first
 * failed insert. The texts come first, and if they fail no fanciers are added.
 */
#include "shell/DemoData.h"

namespace
{
// A few of a Fleety clock's own texts: English as the clock knows them, Dutch to load.
Status seedClockTexts(Database& db)
{
    if (db.scalar(QStringLiteral("SELECT count(*) FROM language")).toInt() > 0)
        return Status::success();
    const char* const texts[][3] = {
        {"RACE", "WEDVLUCHT", "CARRERA"},
        {"ARRIVAL", "AANKOMST", "LLEGADA"},
        {"BASKETING", "INKORVEN", "ENCESTE"},
        {"CLOCK READY", "KLOK KLAAR", "RELOJ LISTO"},
        {"PIGEONS", "DUIVEN", "PALOMAS"},
        {"FANCIER", "LIEFHEBBER", "COLOMBOFILO"},
        {"PRINT", "AFDRUKKEN", "IMPRIMIR"},
        {"CLOSE RACE", "WEDVLUCHT SLUITEN", "CERRAR CARRERA"},
        {"TIME", "TIJD", "HORA"},
        {"DATE", "DATUM", "FECHA"},
    };
    if (!db.transaction())
        return Status::failure(db.lastError());
    // Ids follow the array order from 1, so the first text gets id 1 and the last gets id 10.
    int id = 0;
    for (const auto& t : texts) {
        const Status added = db.exec(
            QStringLiteral(
                "INSERT INTO language (id, \"default\", other, spaans) VALUES (?, ?, ?, ?)"),
            {++id, t[0], t[1], t[2]});
        if (!added) {
            db.rollback();
            return added;
        }
    }
    return db.commit() ? Status::success() : Status::failure(db.lastError());
}
} // namespace

Status SeedDemoData(Database& db)
{
    // The texts are checked and seeded whether or not fanciers exist, so a database that has
    // fanciers but no texts still gets its texts.
    const Status texts = seedClockTexts(db);
    if (!texts)
        return texts;
    if (db.scalar(QStringLiteral("SELECT count(*) FROM fanciers")).toInt() > 0)
        return Status::success();
    struct Fancier {
        const char* licence;
        const char* name;
        const char* sort;
        const char* adress;
        const char* zip;
        const char* city;
    };
    const Fancier fanciers[] = {
        {"06012345", "Jan Peeters", "JANPEETERS", "Kerkstraat 12", "8900", "Ieper"},
        {"06023456", "Marie Claes", "MARIECLAES", "Molenweg 3", "9000", "Gent"},
        {"06034567", "Luc Maes", "LUCMAES", "Stationsplein 7", "2000", "Antwerpen"},
    };
    db.transaction();
    int first = 0; // the pigeons belong to the first fancier, whatever id he got
    for (const Fancier& f : fanciers) {
        QString error;
        // An invalid id means the insert failed; the reason is in error.
        const QVariant id = db.insertReturningId(
            QStringLiteral(
                "INSERT INTO fanciers (licence, name, sort, adress, zip, city, district, "
                "telephone, fax, email, actief, kxx, kyy) "
                "VALUES (?, ?, ?, ?, ?, ?, ' ', ' ', ' ', ' ', ?, 0, 0)"),
            {f.licence, f.name, f.sort, f.adress, f.zip, f.city, true}, &error);
        if (!id.isValid()) {
            db.rollback();
            return Status::failure(error);
        }
        if (first == 0)
            first = id.toInt();
    }
    for (int i = 1; i <= 4; ++i) {
        // The band is 1234560 + i, padded with zeros to ten digits: i = 1 gives "0001234561", and
        // its volring is "BE250001234561".
        const QString band = QStringLiteral("%1").arg(1234560 + i, 10, 10, QLatin1Char('0'));
        // Odd i get sex "F" and even i a single space, so pigeons 1 and 3 are "F".
        const Status added = db.exec(
            QStringLiteral("INSERT INTO pigeons (fancier, country, year, band, sex, color, elcode, "
                           "security, volring) VALUES (?, 'BE', '25', ?, ?, 'BLA ', ' ', '00', ?)"),
            {first, band, i % 2 ? QStringLiteral("F") : QStringLiteral(" "),
             QStringLiteral("BE25") + band});
        if (!added) {
            db.rollback();
            return added;
        }
    }
    return db.commit() ? Status::success() : Status::failure(db.lastError());
}
