#pragma once

#include "platform/TableSource.h"

#include <QHash>
#include <QList>
#include <memory>

// An Access file read in a child process of its own, with a limit on its memory and its
// time, its warnings caught: a damaged file that would make the reading library spin or eat
// the memory ends with a message, and nothing has been read into the database. What the
// child read is then served from memory.
class GuardedAccessFile : public TableSource
{
public:
    struct Limits {
        int seconds = 120;
        qint64 memoryBytes = qint64(2) << 30;
    };
    static std::unique_ptr<GuardedAccessFile> open(const QString& path, QString* error,
                                                   Limits limits);
    static std::unique_ptr<GuardedAccessFile> open(const QString& path, QString* error)
    {
        return open(path, error, Limits());
    }

    QString version() const { return m_version; }
    QStringList tables() const override { return m_tables; }
    QStringList columns(const QString& table) const override { return m_columns.value(table); }
    bool rows(const QString& table, const std::function<bool(const QVariantList&)>& take,
              QString* error) override;

private:
    QString m_version;
    QStringList m_tables;
    QHash<QString, QStringList> m_columns;
    QHash<QString, QList<QVariantList>> m_rows;
    QHash<QString, QString> m_failed; // why a table could not be read
};
