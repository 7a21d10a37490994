#pragma once

#include <QString>
#include <QStringList>

// Everything that differs between the engines the programs run on.
class SqlDialect
{
public:
    enum class FieldType { Boolean, Long, Text, Memo, Single, AutoId };

    virtual ~SqlDialect() = default;
    virtual QString driverName() const = 0;
    // An identifier as it must be written, quoted when it is a keyword.
    virtual QString id(const QString& name) const;
    virtual QString typeName(FieldType type, int size) const = 0;
    // The right-hand side of a prefix match on one bound value made by prefixPattern().
    // Access matched without regard to case; ignoreCase keeps that on every engine.
    virtual QString likePrefix(bool ignoreCase) const;
    // The bound value for likePrefix(): the user's text with its wildcards escaped.
    static QString prefixPattern(const QString& typed);
    virtual bool isKeyword(const QString& name) const;
    // The engine's own id of a stored row, for tables without a key of their own.
    virtual QString rowKey() const = 0;
    // "column <this> ?": true also when both are Null.
    virtual QString sameAs() const = 0;
    // "value <this>": true when the value is one of a list bound as one value, made by
    // listValue(). A few thousand values go in one statement without a placeholder each.
    virtual QString inList() const = 0;
    // The list's texts must hold no comma, quote or backslash (codes, numbers).
    virtual QString listValue(const QStringList& texts) const = 0;

    // True when the database is a file the program opens itself (SQLite): a transaction that
    // writes holds the whole file, and journal, mark and write lock are the file's.
    virtual bool isFile() const = 0;
    // True when a transaction holds only the rows and locks it takes (a server, PostgreSQL):
    // saves on several PCs take turns by locks of their own.
    bool locksRows() const { return !isFile(); }
    // What follows a read whose rows must stay as read until the commit: " FOR UPDATE"
    // where rows are locked one by one, else nothing.
    QString forUpdate() const { return locksRows() ? QStringLiteral(" FOR UPDATE") : QString(); }
    // True when an insert can give back the columns asked ("RETURNING").
    virtual bool hasReturning() const = 0;
    // The names of the database's own tables: not the temporary ones of other connections,
    // nor attached files.
    virtual QString ownTablesQuery() const = 0;
};

class SqliteDialect : public SqlDialect
{
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    QString typeName(FieldType type, int size) const override;
    QString rowKey() const override { return QStringLiteral("rowid"); }
    QString sameAs() const override { return QStringLiteral("IS ?"); }
    QString inList() const override
    {
        return QStringLiteral("IN (SELECT value FROM json_each(?))");
    }
    QString listValue(const QStringList& texts) const override;
    bool isFile() const override { return true; }
    bool hasReturning() const override { return false; }
    QString ownTablesQuery() const override
    {
        return QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table'");
    }
};

class PostgresDialect : public SqlDialect
{
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString typeName(FieldType type, int size) const override;
    QString likePrefix(bool ignoreCase) const override;
    QString rowKey() const override { return QStringLiteral("ctid"); }
    QString sameAs() const override { return QStringLiteral("IS NOT DISTINCT FROM ?"); }
    QString inList() const override { return QStringLiteral("= ANY(string_to_array(?, ','))"); }
    QString listValue(const QStringList& texts) const override
    {
        return texts.join(QLatin1Char(','));
    }
    bool isFile() const override { return false; }
    bool hasReturning() const override { return true; }
    QString ownTablesQuery() const override
    {
        return QStringLiteral(
            "SELECT tablename FROM pg_tables WHERE schemaname = current_schema()");
    }
};
