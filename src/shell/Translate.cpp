/*
 * Serves screen texts by number, reading the whole table on first use and caching it until
 * forget() clears the flag. One ScreenTexts can be installed for the whole process; Translate and
 * TranslateTag read from it and InvalidateTranslations makes it read again.
 */
#include "shell/Translate.h"

#include "platform/Database.h"
#include "shell/ValueText.h"

#include <QHash>
#include <QSqlQuery>

namespace
{

// The texts PLOMAR's windows show (see ScreenTexts::Install).
ScreenTexts* installed = nullptr;

QString chooseText(const QVariant& other, const QVariant& defaultText)
{
    // A Null or blank other column falls back to the default text, and a blank default to a single
    // space.
    const QString second = NullText(other, QStringLiteral(" "));
    if (second != QLatin1String(" "))
        return second;
    return NullText(defaultText, QStringLiteral(" "));
}

} // namespace

ScreenTexts::ScreenTexts(Database& db, Table table) : m_db(db), m_table(table) {}

QString ScreenTexts::text(int id) const
{
    // text is const, hence the mutable cache filled on the first call after construction or
    // forget().
    if (!m_loaded) {
        m_texts.clear();
        m_loaded = true;
        QSqlQuery query;
        const bool plomar = m_table == Table::Pclanguage;
        // The first row with a number counts, as the table holds them.
        const QString sql =
            plomar ? QStringLiteral("SELECT id, \"default\", other FROM pclanguage ORDER BY id")
                   : QStringLiteral("SELECT id, taal FROM taal ORDER BY %1")
                         .arg(m_db.dialect().rowKey());
        // A failed select leaves the cache empty yet marked loaded, so every number gives the
        // fallback until forget().
        if (m_db.select(query, sql)) {
            while (query.next()) {
                const int n = query.value(0).toInt();
                if (!m_texts.contains(n))
                    m_texts.insert(n, plomar ? chooseText(query.value(2), query.value(1))
                                             : query.value(1).toString());
            }
        }
    }
    return m_texts.value(id, m_table == Table::Pclanguage ? QStringLiteral(" ")
                                                          : QStringLiteral("....."));
}

void ScreenTexts::Install(ScreenTexts* texts)
{
    installed = texts;
}

ScreenTexts* ScreenTexts::Installed()
{
    return installed;
}

QString Translate(int id)
{
    return installed ? installed->text(id) : QStringLiteral(" ");
}

QString Translate(Database& db, int id)
{
    // Matched by connection name; otherwise a temporary ScreenTexts reads the whole table for this
    // one text.
    if (installed && installed->db().handle().connectionName() == db.handle().connectionName())
        return installed->text(id);
    return ScreenTexts(db).text(id);
}

QString TranslateTag(const QVariant& tag)
{
    // The tag may hold text or a number: "12.6" gives text 13.
    return Translate(RoundToInt(NumberValue(tag)));
}

void InvalidateTranslations()
{
    if (installed)
        installed->forget();
}
