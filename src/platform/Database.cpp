#include "Database.h"

#include <QSqlDriver>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

namespace
{

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("plomar-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString errorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

// SQLite files start with this header; anything else with content is not a database.
bool looksLikeSqliteFile(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return false;
    }
    if (file.size() == 0)
        return true;
    const QByteArray head = file.read(16);
    if (head != QByteArray("SQLite format 3\0", 16)) {
        *why = QStringLiteral("the file is not a database");
        return false;
    }
    return true;
}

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

void installCaseFolding(const QSqlDatabase& handle)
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

} // namespace

DatabaseLocation DatabaseLocation::parse(const QString& text)
{
    DatabaseLocation where;
    if (text.startsWith(QLatin1String("postgresql://")) ||
        text.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(text);
        where.kind = Kind::Postgres;
        where.host = url.host();
        where.port = url.port(5432);
        where.name = url.path().mid(1);
        where.user = url.userName();
        where.password = url.password();
        return where;
    }
    where.path = text;
    return where;
}

QString DatabaseLocation::describe() const
{
    if (kind == Kind::Postgres)
        return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(name);
    return QFileInfo(path).absoluteFilePath();
}

Database Database::open(const DatabaseLocation& where, QString* error, bool* created)
{
    Database db;
    db.m_where = where;
    db.m_connection = nextConnectionName();
    if (created)
        *created = false;

    auto fail = [&](const QString& why) {
        if (error)
            *error =
                QStringLiteral("The database %1 cannot be opened: %2.").arg(where.describe(), why);
        db.close();
        return Database();
    };

    if (where.kind == DatabaseLocation::Kind::SqliteFile) {
        db.m_dialect = std::make_shared<SqliteDialect>();
        const QFileInfo info(where.path);
        const bool exists = info.exists();
        if (exists) {
            QString why;
            if (info.isDir())
                return fail(QStringLiteral("it is a folder"));
            if (!looksLikeSqliteFile(where.path, &why))
                return fail(why);
        } else if (!info.absoluteDir().exists()) {
            return fail(QStringLiteral("the folder %1 does not exist").arg(info.absolutePath()));
        }
        QString why;
        {
            QSqlDatabase handle =
                QSqlDatabase::addDatabase(db.m_dialect->driverName(), db.m_connection);
            handle.setDatabaseName(where.path);
            handle.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (!handle.open()) {
                why = errorText(handle.lastError());
            } else {
                // A first read proves the file really is a database we can use. The read
                // must be over before the journal mode can change.
                QSqlQuery probe(handle);
                if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                    why = errorText(probe.lastError());
                probe.finish();
                if (why.isEmpty()) {
                    QSqlQuery mode(handle);
                    if (mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next())
                        db.m_journalMode = mode.value(0).toString().toLower();
                }
                if (why.isEmpty())
                    installCaseFolding(handle);
            }
        }
        if (!why.isEmpty())
            return fail(why);
        if (!exists && created)
            *created = true;
        return db;
    }

    db.m_dialect = std::make_shared<PostgresDialect>();
    QString why;
    {
        QSqlDatabase handle =
            QSqlDatabase::addDatabase(db.m_dialect->driverName(), db.m_connection);
        if (!handle.isValid()) {
            why = QStringLiteral("the PostgreSQL driver is not installed");
        } else {
            handle.setHostName(where.host);
            handle.setPort(where.port);
            handle.setDatabaseName(where.name);
            handle.setUserName(where.user);
            handle.setPassword(where.password);
            if (!handle.open())
                why = errorText(handle.lastError());
        }
    }
    if (!why.isEmpty())
        return fail(why);
    if (created)
        *created = db.tables().isEmpty();
    return db;
}

Status Database::useSharedLog()
{
    if (m_dialect->driverName() != QLatin1String("QSQLITE"))
        return Status::success();
    QSqlQuery mode(handle());
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next())
        return Status::failure(errorText(mode.lastError()));
    m_journalMode = mode.value(0).toString().toLower();
    if (m_journalMode != QLatin1String("wal"))
        return Status::failure(
            QStringLiteral("the file stays in journal mode %1").arg(m_journalMode));
    return Status::success();
}

void Database::close()
{
    if (m_connection.isEmpty())
        return;
    {
        QSqlDatabase handle = QSqlDatabase::database(m_connection, false);
        if (handle.isOpen())
            handle.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

bool Database::isOpen() const
{
    return !m_connection.isEmpty() && QSqlDatabase::database(m_connection, false).isOpen();
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool Database::select(QSqlQuery& query, const QString& sql, const QVariantList& values,
                      QString* error)
{
    if (!m_inTransaction)
        reconnectIfLost();
    const bool done = run(query, sql, values, error);
    // A read outside a transaction is asked again once a lost server connection is back.
    if (!done && !m_inTransaction && connectionLost() && reconnectIfLost() &&
        sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        return run(query, sql, values, error);
    return done;
}

bool Database::connectionLost()
{
    if (m_broken)
        return true;
    if (!m_dialect || m_dialect->driverName() != QLatin1String("QPSQL"))
        return false;
    // Class 08 and the shutdown codes say so; a connection that broke off says nothing.
    if (!m_lastCode.isEmpty() && !m_lastCode.startsWith(QLatin1String("08")) &&
        !m_lastCode.startsWith(QLatin1String("57P")))
        return false;
    QSqlQuery probe(handle());
    m_broken = !probe.exec(QStringLiteral("SELECT 1"));
    return m_broken;
}

bool Database::reconnectIfLost()
{
    if (!m_broken)
        return true;
    QSqlDatabase h = handle();
    h.close();
    if (!h.open()) {
        m_lastError = errorText(h.lastError());
        return false;
    }
    m_broken = false;
    return true;
}

bool Database::run(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error)
{
    query = QSqlQuery(handle());
    query.setForwardOnly(true);
    bool ok = false;
    if (values.isEmpty()) {
        // Nothing to bind: run it as it stands (PostgreSQL cannot prepare a CREATE TABLE).
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant& value : values)
                query.addBindValue(value);
            ok = query.exec();
        }
    }
    if (!ok) {
        m_lastError = errorText(query.lastError());
        m_lastCode = query.lastError().nativeErrorCode();
        if (error)
            *error = m_lastError;
    }
    return ok;
}

bool Database::retryable() const
{
    // PostgreSQL: a serialization failure or a deadlock, each ended by the server.
    return m_lastCode == QLatin1String("40001") || m_lastCode == QLatin1String("40P01");
}

bool Database::uniqueViolation() const
{
    return m_lastCode == QLatin1String("23505") || m_lastCode == QLatin1String("2067") ||
           m_lastCode == QLatin1String("1555") ||
           m_lastError.contains(QLatin1String("UNIQUE constraint failed"));
}

Status Database::inTransaction(const std::function<Status()>& steps, int attempts)
{
    Status done = Status::failure(QString());
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (!transaction())
            return Status::failure(m_lastError);
        done = finish(steps());
        if (done || !retryable())
            return done;
    }
    return done;
}

Status Database::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery query;
    QString error;
    if (!select(query, sql, values, &error))
        return Status::failure(error);
    return Status::success();
}

Status Database::exec(const QString& sql, const QVariantList& values, int* rowsChanged)
{
    QSqlQuery query;
    QString error;
    if (!select(query, sql, values, &error))
        return Status::failure(error);
    *rowsChanged = query.numRowsAffected();
    return Status::success();
}

QVariant Database::scalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery query;
    if (!select(query, sql, values) || !query.next())
        return {};
    return query.value(0);
}

QVariant Database::insertReturningId(const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery query;
    if (m_dialect->driverName() == QLatin1String("QPSQL")) {
        if (!select(query, sql + QStringLiteral(" RETURNING id"), values, error) || !query.next())
            return {};
        return query.value(0);
    }
    if (!select(query, sql, values, error))
        return {};
    return query.lastInsertId();
}

bool Database::insertReturningRow(const QString& table, const QStringList& names,
                                  const QVariantList& values, const QStringList& columns,
                                  QVariantList* row, QString* error)
{
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QStringLiteral(", ")),
                 QStringList(int(names.size()), QStringLiteral("?")).join(QStringLiteral(", ")));
    const QString wanted = columns.join(QStringLiteral(", "));
    QSqlQuery query;
    bool ok = false;
    if (m_dialect->driverName() == QLatin1String("QPSQL")) {
        ok = select(query, insert + QStringLiteral(" RETURNING ") + wanted, values, error) &&
             query.next();
    } else {
        ok = select(query, insert, values, error) &&
             select(query,
                    QStringLiteral("SELECT %1 FROM %2 WHERE rowid = last_insert_rowid()")
                        .arg(wanted, table),
                    {}, error) &&
             query.next();
    }
    if (!ok)
        return false;
    row->clear();
    for (int i = 0; i < columns.size(); ++i)
        *row << query.value(i);
    return true;
}

bool Database::transaction(bool writeLockNow)
{
    if (!reconnectIfLost())
        return false;
    const bool begun = begin(writeLockNow);
    if (!begun && connectionLost() && reconnectIfLost())
        return m_inTransaction = begin(writeLockNow);
    return m_inTransaction = begun;
}

bool Database::begin(bool writeLockNow)
{
    QSqlDatabase h = handle();
    if (m_dialect && m_dialect->driverName() == QLatin1String("QSQLITE")) {
        if (!writeLockNow) {
            QSqlQuery deferred(h);
            if (deferred.exec(QStringLiteral("BEGIN")))
                return true;
            m_lastError = errorText(deferred.lastError());
            m_lastCode = deferred.lastError().nativeErrorCode();
            return false;
        }
        // The write lock is taken at the start (waiting for another writer as long as the
        // busy timeout allows), so that what the transaction reads stays true until it
        // commits, and two writers never meet half-way.
        QSqlQuery begin(h);
        if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        m_lastError = errorText(begin.lastError());
        m_lastCode = begin.lastError().nativeErrorCode();
        return false;
    }
    if (h.transaction())
        return true;
    m_lastError = errorText(h.lastError());
    m_lastCode = h.lastError().nativeErrorCode();
    return false;
}

Status Database::finish(const Status& steps)
{
    if (steps && commit())
        return Status::success();
    const QString why = steps ? m_lastError : steps.message;
    const QString code = m_lastCode;
    if (!steps)
        connectionLost(); // a step that failed because the server went away
    rollback();
    m_lastCode = code; // what made it fail, not the rollback
    return Status::failure(why);
}

bool Database::commit()
{
    QSqlDatabase h = handle();
    if (h.commit()) {
        m_inTransaction = false;
        return true;
    }
    m_lastError = errorText(h.lastError());
    m_lastCode = h.lastError().nativeErrorCode();
    connectionLost();
    if (m_lastError.isEmpty())
        m_lastError = QStringLiteral("the database did not take the changes");
    return false;
}

bool Database::rollback()
{
    m_inTransaction = false;
    return handle().rollback();
}

QStringList Database::tables() const
{
    if (m_dialect && m_dialect->driverName() == QLatin1String("QPSQL")) {
        // The database's own tables: not the temporary ones of other connections.
        QStringList names;
        QSqlQuery q(handle());
        if (q.exec(QStringLiteral(
                "SELECT tablename FROM pg_tables WHERE schemaname = current_schema()"))) {
            while (q.next())
                names << q.value(0).toString();
        }
        return names;
    }
    // The file's own tables: not the temporary ones of this connection, nor attached files.
    QStringList names;
    QSqlQuery q(handle());
    if (q.exec(QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table'"))) {
        while (q.next())
            names << q.value(0).toString();
    }
    return names;
}

bool Database::hasTable(const QString& table) const
{
    const QStringList all = tables();
    for (const QString& name : all) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList Database::fieldNames(const QString& table) const
{
    QStringList names;
    QString actual = table;
    for (const QString& name : tables()) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            actual = name;
    }
    const QSqlRecord record = handle().record(actual);
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

PreparedStatement::PreparedStatement(Database& db, const QString& sql) : m_query(db.handle())
{
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        m_error = errorText(m_query.lastError());
}

Status PreparedStatement::run(const QVariantList& values)
{
    if (!m_error.isEmpty())
        return Status::failure(m_error);
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, values.at(i));
    if (!m_query.exec())
        return Status::failure(errorText(m_query.lastError()));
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
