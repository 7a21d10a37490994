#pragma once

#include "platform/TableSource.h"

#include <memory>

struct _MdbHandle;

// A database file of Microsoft Access (Jet 3, Jet 4 and later), read through libmdb of the
// MDB Tools. Its own tables only (not the system tables); texts come as UTF-8, numbers and
// yes/no fields as the library writes them ("1", "0", "12.5").
class AccessFile : public TableSource
{
public:
    static std::unique_ptr<AccessFile> open(const QString& path, QString* error);
    ~AccessFile() override;

    // "Jet 3", "Jet 4", "Access 2007" and so on.
    QString version() const;
    QStringList tables() const override;
    QStringList columns(const QString& table) const override;
    bool rows(const QString& table, const std::function<bool(const QVariantList&)>& take,
              QString* error) override;

private:
    explicit AccessFile(void* handle);
    void* m_mdb; // MdbHandle*
};
