#include "Module1.h"

#include "TransferForm.h"

#include "General.h"
#include "KorvaneSchema.h"

#include <QHash>
#include <QLocale>
#include <QSqlQuery>

namespace Module1
{

QString DatabasePath;
Database Db;
int DialogPreset = 0;

namespace
{
QHash<int, QString> g_texts;
QString g_textsOf; // the connection the texts were read from
} // namespace

Status StartKorvane(const QString& databaseLocation)
{
    DecimalSeparator = DecimalSeparatorOf(QLocale::system());
    DatabasePath = databaseLocation;
    QString error;
    Db = KorvaneSchema::OpenKorvaneDatabase(DatabaseLocation::parse(databaseLocation), &error);
    if (!Db.isOpen())
        return Status::failure(error);
    ForgetTexts();
    DialogPreset = 0;
    return Status::success();
}

void ForgetTexts()
{
    g_texts.clear();
    g_textsOf.clear();
}

QString Translate(Database& db, int n)
{
    if (g_textsOf != db.describe() || g_texts.isEmpty()) {
        g_texts.clear();
        QSqlQuery q;
        // The first row of a number counts, as the table holds them.
        if (db.select(q, QStringLiteral("SELECT id, taal FROM taal ORDER BY %1")
                             .arg(db.dialect().rowKey()))) {
            while (q.next()) {
                const int id = q.value(0).toInt();
                if (!g_texts.contains(id))
                    g_texts.insert(id, q.value(1).toString());
            }
        }
        g_textsOf = db.describe();
    }
    return g_texts.value(n, QStringLiteral("....."));
}

QString Translate(int n)
{
    return Translate(Db, n);
}

EntryStart EntryDefaults(const QDate& today)
{
    return {Translate(31).left(2), QString::number(today.year()).right(2),
            QString(20, QLatin1Char('0'))};
}

void StartEntries(TransferForm& form, const QDate& today)
{
    const EntryStart entry = EntryDefaults(today);
    form.EntryCountry = entry.country;
    form.EntryYear = entry.year;
    if (form.EntryBand.isEmpty())
        form.EntryBand = entry.band;
}

} // namespace Module1
