#include "DemoData.h"

Status SeedDemoData(Database& db)
{
    if (db.scalar(QStringLiteral("SELECT count(*) FROM fanciers")).toInt() > 0)
        return Status::success();
    struct Fancier {
        int id;
        const char* licence;
        const char* name;
        const char* sort;
        const char* adress;
        const char* zip;
        const char* city;
    };
    const Fancier fanciers[] = {
        {1, "06012345", "Jan Peeters", "JANPEETERS", "Kerkstraat 12", "8900", "Ieper"},
        {2, "06023456", "Marie Claes", "MARIECLAES", "Molenweg 3", "9000", "Gent"},
        {3, "06034567", "Luc Maes", "LUCMAES", "Stationsplein 7", "2000", "Antwerpen"},
    };
    db.transaction();
    for (const Fancier& f : fanciers) {
        const Status added = db.exec(
            QStringLiteral("INSERT INTO fanciers (id, licence, name, sort, adress, zip, city, district, "
                           "telephone, fax, email, actief, kxx, kyy) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ' ', ' ', ' ', ' ', ?, 0, 0)"),
            {f.id, f.licence, f.name, f.sort, f.adress, f.zip, f.city, true});
        if (!added) {
            db.rollback();
            return added;
        }
    }
    for (int i = 1; i <= 4; ++i) {
        const QString band = QStringLiteral("%1").arg(1234560 + i, 10, 10, QLatin1Char('0'));
        const Status added = db.exec(
            QStringLiteral("INSERT INTO pigeons (fancier, country, year, band, sex, color, elcode, "
                           "security, volring) VALUES (1, 'BE', '25', ?, ?, 'BLA ', ' ', '00', ?)"),
            {band, i % 2 ? QStringLiteral("F") : QStringLiteral(" "), QStringLiteral("BE25") + band});
        if (!added) {
            db.rollback();
            return added;
        }
    }
    return db.commit() ? Status::success() : Status::failure(db.lastError());
}
