/*
 * Supplies the SQL that differs between SQLite and PostgreSQL. The base class holds keyword
 * quoting and LIKE prefix matching; each engine supplies its column types and list values. A
 * prefix search binds prefixPattern(text) to the one placeholder in likePrefix(), whose ESCAPE '\'
 * matches the backslashes that prefixPattern adds.
 */
#include "platform/SqlDialect.h"

#include <QSet>

bool SqlDialect::isKeyword(const QString& name) const
{
    // Matched after lowercasing, so ORDER and order both count.
    static const QSet<QString> keywords = {
        QStringLiteral("default"), QStringLiteral("delete"), QStringLiteral("order"),
        QStringLiteral("select"),  QStringLiteral("from"),   QStringLiteral("where"),
        QStringLiteral("group"),   QStringLiteral("user"),   QStringLiteral("table"),
    };
    return keywords.contains(name.toLower());
}

QString SqlDialect::id(const QString& name) const
{
    // A keyword is lowercased inside its quotes, so User becomes "user"; other names pass through
    // unchanged.
    return isKeyword(name) ? QLatin1Char('"') + name.toLower() + QLatin1Char('"') : name;
}

QString SqlDialect::likePrefix(bool) const
{
    // SQLite's LIKE already ignores case (for ASCII letters); it cannot be made to respect it
    // per statement, so both kinds of match read the same here.
    return QStringLiteral("LIKE ? ESCAPE '\\'");
}

QString SqlDialect::prefixPattern(const QString& typed)
{
    QString pattern;
    pattern.reserve(typed.size() + 1);
    for (const QChar c : typed) {
        // Example: 5%_a becomes 5\%\_a%; empty input gives %, which matches every value.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

QString SqliteDialect::typeName(FieldType type, int size) const
{
    switch (type) {
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Long:
        return QStringLiteral("INTEGER");
    case FieldType::Text:
        // Size 40 gives VARCHAR(40); a size of 0 or less gives unbounded TEXT.
        return size > 0 ? QStringLiteral("VARCHAR(%1)").arg(size) : QStringLiteral("TEXT");
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::Single:
        return QStringLiteral("REAL");
    case FieldType::AutoId:
        // AUTOINCREMENT keeps SQLite from reusing the ids of deleted rows.
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    // Reached only for a value outside the enum's named values.
    return QStringLiteral("TEXT");
}

QString PostgresDialect::typeName(FieldType type, int size) const
{
    switch (type) {
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Long:
        return QStringLiteral("INTEGER");
    case FieldType::Text:
        return size > 0 ? QStringLiteral("VARCHAR(%1)").arg(size) : QStringLiteral("TEXT");
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::Single:
        return QStringLiteral("REAL");
    case FieldType::AutoId:
        // SERIAL makes an integer column filled from a sequence.
        return QStringLiteral("SERIAL PRIMARY KEY");
    }
    return QStringLiteral("TEXT");
}

QString PostgresDialect::likePrefix(bool ignoreCase) const
{
    // ILIKE is PostgreSQL's case-insensitive LIKE; plain LIKE there respects case.
    return ignoreCase ? QStringLiteral("ILIKE ? ESCAPE '\\'")
                      : QStringLiteral("LIKE ? ESCAPE '\\'");
}

// Example: A and B give ["A","B"], which json_each in inList() unpacks; the texts go in unescaped.
QString SqliteDialect::listValue(const QStringList& texts) const
{
    // A JSON array of texts.
    return texts.isEmpty() ? QStringLiteral("[]")
                           : QStringLiteral("[\"") + texts.join(QStringLiteral("\",\"")) +
                                 QStringLiteral("\"]");
}
