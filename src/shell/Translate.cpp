#include "Translate.h"

#include "General.h"
#include "ModPLOMAR.h"

#include <QHash>
#include <QSqlQuery>

namespace
{

struct Cache {
    QString connection;
    bool loaded = false;
    QHash<int, QString> texts;
};

Cache& cache()
{
    static Cache c;
    return c;
}

QString chooseText(const QVariant& other, const QVariant& defaultText)
{
    const QString second = NullText(other, QStringLiteral(" "));
    if (second != QLatin1String(" "))
        return second;
    return NullText(defaultText, QStringLiteral(" "));
}

void load(Database& db, Cache& c)
{
    c.texts.clear();
    c.connection = db.handle().connectionName();
    c.loaded = true;
    QSqlQuery query;
    if (!db.select(query,
                   QStringLiteral("SELECT id, \"default\", other FROM pclanguage ORDER BY id")))
        return;
    while (query.next()) {
        const int id = query.value(0).toInt();
        if (!c.texts.contains(id)) // the first row with a number counts
            c.texts.insert(id, chooseText(query.value(2), query.value(1)));
    }
}

} // namespace

QString Translate(Database& db, int id)
{
    Cache& c = cache();
    if (!c.loaded || c.connection != db.handle().connectionName())
        load(db, c);
    return c.texts.value(id, QStringLiteral(" "));
}

QString Translate(int id)
{
    return Translate(ModPLOMAR::ClubDb, id);
}

QString TranslateTag(const QVariant& tag)
{
    return Translate(RoundToInt(NumberValue(tag)));
}

void InvalidateTranslations()
{
    cache().loaded = false;
}
