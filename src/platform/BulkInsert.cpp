#include "platform/Database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

PreparedStatement::PreparedStatement(Database& db, const QString& sql) : m_query(db.handle())
{
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        m_error = SqlErrorText(m_query.lastError());
}

Status PreparedStatement::run(const QVariantList& values)
{
    if (!m_error.isEmpty())
        return Status::failure(m_error);
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, values.at(i));
    if (!m_query.exec())
        return Status::failure(SqlErrorText(m_query.lastError()));
    return Status::success();
}

namespace
{
constexpr int kBulkRows = 200;

QString bulkStatement(const QString& table, const QStringList& columns, int rows)
{
    const QString one =
        QLatin1Char('(') +
        QStringList(int(columns.size()), QStringLiteral("?")).join(QLatin1Char(',')) +
        QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table, columns.join(QStringLiteral(", ")),
             QStringList(rows, one).join(QLatin1Char(',')));
}
} // namespace

BulkInsert::BulkInsert(Database& db, const QString& table, const QStringList& columns)
    : m_db(db), m_table(table), m_columns(columns)
{
    // On SQLite the rows go straight to the connection's own statement, bound one by one:
    // the same binding, without the per-value work of the general layer.
    const QVariant handle = db.handle().driver() ? db.handle().driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = bulkStatement(table, columns, 1).toUtf8();
        if (connection && sqlite3_prepare_v2(connection, sql.constData(), int(sql.size()),
                                             &statement, nullptr) == SQLITE_OK)
            m_direct = statement;
    }
}

BulkInsert::~BulkInsert()
{
    if (m_direct)
        sqlite3_finalize(static_cast<sqlite3_stmt*>(m_direct));
}

Status BulkInsert::addDirect(const QVariantList& values)
{
    auto* statement = static_cast<sqlite3_stmt*>(m_direct);
    sqlite3_reset(statement);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        int bound = SQLITE_OK;
        switch (v.isNull() ? QMetaType::UnknownType : v.metaType().id()) {
        case QMetaType::UnknownType:
            bound = sqlite3_bind_null(statement, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            bound = sqlite3_bind_int64(statement, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            bound = sqlite3_bind_double(statement, i + 1, v.toDouble());
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            bound = sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()),
                                      SQLITE_TRANSIENT);
            break;
        }
        }
        if (bound != SQLITE_OK)
            return Status::failure(QString::fromUtf8(sqlite3_errstr(bound)));
    }
    const int stepped = sqlite3_step(statement);
    if (stepped != SQLITE_DONE)
        return Status::failure(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement))));
    return Status::success();
}

Status BulkInsert::add(const QVariantList& values)
{
    if (m_direct)
        return addDirect(values);
    m_pending += values;
    ++m_rows;
    return m_rows == kBulkRows ? flush(kBulkRows) : Status::success();
}

Status BulkInsert::finish()
{
    return m_rows > 0 ? flush(m_rows) : Status::success();
}

Status BulkInsert::flush(int rows)
{
    Status done = Status::success();
    if (rows == kBulkRows) {
        if (!m_full)
            m_full = std::make_unique<PreparedStatement>(
                m_db, bulkStatement(m_table, m_columns, kBulkRows));
        done = m_full->run(m_pending);
    } else {
        done = m_db.exec(bulkStatement(m_table, m_columns, rows), m_pending);
    }
    m_pending.clear();
    m_rows = 0;
    return done;
}
