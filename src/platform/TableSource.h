#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

// Tables to read from, whatever holds them (an Access file, a test's own rows): their names,
// their columns, and their rows with a null QVariant for an empty field.
class TableSource
{
public:
    virtual ~TableSource() = default;
    virtual QStringList tables() const = 0;
    virtual QStringList columns(const QString& table) const = 0;
    // Hands each row to take, in the columns' order; take returns false to stop. False with
    // the reason when the table cannot be read.
    virtual bool rows(const QString& table, const std::function<bool(const QVariantList&)>& take,
                      QString* error) = 0;
};
