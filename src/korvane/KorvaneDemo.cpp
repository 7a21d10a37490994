#include "korvane/KorvaneDemo.h"

Status SeedKorvaneDemo(Database& db)
{
    if (db.scalar(QStringLiteral("SELECT count(*) FROM liefhebber")).toInt() > 0)
        return Status::success();
    struct Fancier {
        const char* name;
        const char* address;
        const char* town;
        const char* licence;
    };
    const Fancier fanciers[] = {
        {"Karel De Smet", "Dorpsstraat 4", "Brugge", "07011111"},
        {"Els Wouters", "Veldweg 19", "Leuven", "07022222"},
    };
    if (!db.transaction())
        return Status::failure(db.lastError());
    int first = 0; // the pigeons belong to the first fancier, whatever id he got
    for (const Fancier& f : fanciers) {
        QString error;
        const QVariant id = db.insertReturningId(
            QStringLiteral(
                "INSERT INTO liefhebber (naam, adres, gemeente, licentie) VALUES (?, ?, ?, ?)"),
            {f.name, f.address, f.town, f.licence}, &error);
        if (!id.isValid()) {
            db.rollback();
            return Status::failure(error);
        }
        if (first == 0)
            first = id.toInt();
    }
    for (int i = 1; i <= 5; ++i) {
        const Status added =
            db.exec(QStringLiteral("INSERT INTO ringen (liefhebber, land, jaar, ring, geslacht, "
                                   "elbadge) VALUES (?, 'BE', '26', ?, ?, ' ')"),
                    {first, QStringLiteral("%1").arg(4321000 + i, 10, 10, QLatin1Char('0')),
                     i % 2 ? QStringLiteral("F") : QStringLiteral(" ")});
        if (!added) {
            db.rollback();
            return added;
        }
    }
    return db.commit() ? Status::success() : Status::failure(db.lastError());
}
