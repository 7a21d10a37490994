#include "platform/SqliteFolding.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace
{

// LIKE that ignores case for every letter, not only for A to Z as SQLite's own does.
// like(pattern, text[, escape]) as SQLite calls it for "text LIKE pattern [ESCAPE e]".
bool likeMatch(const QString& pattern, const QString& text, QChar escape)
{
    qsizetype p = 0, t = 0;
    qsizetype starP = -1, starT = 0; // where the last % stood, and the text it has taken
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar c = pattern.at(p);
            if (c == QLatin1Char('%')) {
                starP = ++p;
                starT = t;
                continue;
            }
            const bool escaped = !escape.isNull() && c == escape && p + 1 < pattern.size();
            const QChar wanted = escaped ? pattern.at(p + 1) : c;
            if ((!escaped && c == QLatin1Char('_')) || wanted == text.at(t)) {
                p += escaped ? 2 : 1;
                ++t;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP; // let the last % take one more character
        t = ++starT;
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('%'))
        ++p;
    return p == pattern.size();
}

QString sqliteText(sqlite3_value* value)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
}

void foldedLike(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return sqlite3_result_null(context);
    }
    QChar escape;
    if (argc == 3) {
        const QString e = sqliteText(argv[2]);
        if (e.size() != 1)
            return sqlite3_result_error(context, "ESCAPE expression must be a single character",
                                        -1);
        escape = e.at(0).toCaseFolded();
    }
    const QString pattern = sqliteText(argv[0]).toCaseFolded();
    const QString text = sqliteText(argv[1]).toCaseFolded();
    sqlite3_result_int(context, likeMatch(pattern, text, escape) ? 1 : 0);
}

} // namespace

void InstallCaseFolding(const QSqlDatabase& handle)
{
    const QVariant h = handle.driver() ? handle.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* connection = *static_cast<sqlite3* const*>(h.constData());
    if (!connection)
        return;
    for (const int args : {2, 3})
        sqlite3_create_function_v2(connection, "like", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, foldedLike, nullptr, nullptr, nullptr);
}
