/*
 * Reads Access database files through the mdbtools library. open checks the path and reads the
 * table catalog, after which the object holds the library handle and closes it on destruction.
 * tables lists the non-system tables, columns gives a table's column names, and rows walks a
 * table's rows in stored order, handing each to a callback that can stop the walk. Each lookup
 * reads the table definition afresh from the catalog and frees it before returning.
 */
#include "platform/AccessFile.h"

#include <QFileInfo>
#include <mdbtools.h>
#include <vector>

namespace
{
// m_mdb keeps the MdbHandle opened in open as void*; this casts it back.
MdbHandle* handleOf(void* p)
{
    return static_cast<MdbHandle*>(p);
}

// The table's definition with its columns read, or nullptr.
MdbTableDef* tableNamed(MdbHandle* mdb, const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    // Names are compared exactly as UTF-8 bytes and the first matching table wins. The caller must
    // free the returned definition with mdb_free_tabledef.
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && wanted == entry->object_name) {
            MdbTableDef* table = mdb_read_table(entry);
            if (table)
                mdb_read_columns(table);
            return table;
        }
    }
    return nullptr;
}
} // namespace

std::unique_ptr<AccessFile> AccessFile::open(const QString& path, QString* error)
{
    // A missing path gets its own message rather than the generic one below.
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("There is no file %1.").arg(path);
        return nullptr;
    }
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    // A handle that opens but whose catalog cannot be read is closed here before returning.
    if (!mdb || !mdb_read_catalog(mdb, MDB_TABLE)) {
        if (mdb)
            mdb_close(mdb);
        if (error)
            *error = QStringLiteral("%1 is not an Access database that can be read.").arg(path);
        return nullptr;
    }
    return std::unique_ptr<AccessFile>(new AccessFile(mdb));
}

AccessFile::AccessFile(void* handle) : m_mdb(handle) {}

AccessFile::~AccessFile()
{
    mdb_close(handleOf(m_mdb));
}

QString AccessFile::version() const
{
    // Any version other than Jet 3 or Jet 4 is reported as Access 2007 or later.
    switch (handleOf(m_mdb)->f->jet_version) {
    case MDB_VER_JET3:
        return QStringLiteral("Jet 3");
    case MDB_VER_JET4:
        return QStringLiteral("Jet 4");
    default:
        return QStringLiteral("Access 2007 or later");
    }
}

QStringList AccessFile::tables() const
{
    MdbHandle* mdb = handleOf(m_mdb);
    QStringList names;
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

QStringList AccessFile::columns(const QString& table) const
{
    MdbTableDef* def = tableNamed(handleOf(m_mdb), table);
    QStringList names;
    // An unknown table gives an empty list, the same as a table with no columns.
    if (!def)
        return names;
    for (unsigned int i = 0; i < def->num_cols; ++i)
        names << QString::fromUtf8(
            static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i))->name);
    mdb_free_tabledef(def);
    return names;
}

bool AccessFile::rows(const QString& table, const std::function<bool(const QVariantList&)>& take,
                      QString* error)
{
    MdbHandle* mdb = handleOf(m_mdb);
    MdbTableDef* def = tableNamed(mdb, table);
    if (!def) {
        if (error)
            *error = QStringLiteral("The table %1 cannot be read.").arg(table);
        return false;
    }
    const size_t bindSize = 65536; // long enough for a memo field
    mdb_set_bind_size(mdb, bindSize);
    // Each column gets its own buffer, one byte longer than the bind size given to the library,
    // and a length that the fetch fills in.
    std::vector<std::vector<char>> buffers(def->num_cols, std::vector<char>(bindSize + 1));
    std::vector<int> lengths(def->num_cols, 0);
    for (unsigned int i = 0; i < def->num_cols; ++i)
        mdb_bind_column(def, int(i) + 1, buffers[i].data(), &lengths[i]);
    mdb_rewind_table(def);
    bool more = true;
    unsigned long read = 0;
    while (more && mdb_fetch_row(def)) {
        ++read;
        QVariantList values;
        for (unsigned int i = 0; i < def->num_cols; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
            // An empty text field and a missing value look alike here; both are empty.
            if (lengths[i] <= 0 && column->col_type != MDB_BOOL)
                values << QVariant();
            else
                values << QString::fromUtf8(buffers[i].data(),
                                            lengths[i] > 0 ? lengths[i]
                                                           : int(qstrlen(buffers[i].data())));
        }
        // When take returns false the walk stops, the count check below is skipped, and true is
        // returned.
        more = take(values);
    }
    // A page that cannot be read ends the rows early without a word from the library: the
    // table's own count tells.
    const unsigned long counted = def->num_rows;
    mdb_free_tabledef(def);
    // For example, a table that counts 120 rows but stops fetching after 80 returns false with
    // both numbers in the error.
    if (more && read != counted) {
        if (error)
            *error = QStringLiteral("The table %1 holds %2 rows by its own count, but %3 could be "
                                    "read: the file is "
                                    "damaged.")
                         .arg(table)
                         .arg(counted)
                         .arg(read);
        return false;
    }
    return true;
}
