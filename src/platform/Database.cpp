#include "platform/Database.h"

#include "platform/SqliteFolding.h"
#include <QSqlDriver>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

namespace
{

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("plomar-%1").arg(counter.fetchAndAddRelaxed(1));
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

} // namespace

QString ConnectOptions(const QList<QPair<QString, QString>>& parameters)
{
    QStringList options;
    for (const auto& [key, value] : parameters) {
        // A keyword is letters and "_"; a value is quoted, its quotes and backslashes escaped.
        bool plain = !key.isEmpty();
        for (const QChar c : key)
            plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_'));
        if (!plain)
            continue;
        QString quoted = value;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        options << key + QStringLiteral("='") + quoted + QLatin1Char('\'');
    }
    return options.join(QLatin1Char(';'));
}

QString SqlErrorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

DatabaseLocation DatabaseLocation::parse(const QString& text)
{
    DatabaseLocation where;
    if (text.startsWith(QLatin1String("postgresql://")) ||
        text.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(text);
        where.kind = Kind::Postgres;
        where.host = url.host();
        where.port = qMax(0, url.port(0));
        where.name = url.path().mid(1);
        where.user = url.userName();
        where.password = url.password();
        for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            where.parameters.append({key, value});
        return where;
    }
    where.path = text;
    return where;
}

QString DatabaseLocation::describe() const
{
    if (kind == Kind::Postgres)
        return port > 0
                   ? QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(name)
                   : QStringLiteral("postgresql://%1@%2/%3").arg(user, host, name);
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
                why = SqlErrorText(handle.lastError());
            } else {
                // A first read proves the file really is a database we can use. The read
                // must be over before the journal mode can change.
                QSqlQuery probe(handle);
                if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                    why = SqlErrorText(probe.lastError());
                probe.finish();
                if (why.isEmpty()) {
                    QSqlQuery mode(handle);
                    if (mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next())
                        db.m_journalMode = mode.value(0).toString().toLower();
                }
                if (why.isEmpty())
                    InstallCaseFolding(handle);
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
            if (where.port > 0)
                handle.setPort(where.port);
            handle.setDatabaseName(where.name);
            handle.setUserName(where.user);
            handle.setPassword(where.password);
            handle.setConnectOptions(ConnectOptions(where.parameters));
            if (!handle.open()) {
                why = SqlErrorText(handle.lastError());
            } else {
                // The server's notes ("already exists, skipping") stay off the terminal.
                QSqlQuery quiet(handle);
                quiet.exec(QStringLiteral("SET client_min_messages TO WARNING"));
            }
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
    if (!m_dialect->isFile())
        return Status::success();
    QSqlQuery mode(handle());
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next())
        return Status::failure(SqlErrorText(mode.lastError()));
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
    if (!m_dialect || m_dialect->isFile())
        return false; // a file does not go away as a server's connection does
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
        m_lastError = SqlErrorText(h.lastError());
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
        m_lastError = SqlErrorText(query.lastError());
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
    if (m_dialect->hasReturning()) {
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
    if (m_dialect->hasReturning()) {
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
    if (m_dialect && m_dialect->isFile()) {
        if (!writeLockNow) {
            QSqlQuery deferred(h);
            if (deferred.exec(QStringLiteral("BEGIN")))
                return true;
            m_lastError = SqlErrorText(deferred.lastError());
            m_lastCode = deferred.lastError().nativeErrorCode();
            return false;
        }
        // The write lock is taken at the start (waiting for another writer as long as the
        // busy timeout allows), so that what the transaction reads stays true until it
        // commits, and two writers never meet half-way.
        QSqlQuery begin(h);
        if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        m_lastError = SqlErrorText(begin.lastError());
        m_lastCode = begin.lastError().nativeErrorCode();
        return false;
    }
    if (h.transaction())
        return true;
    m_lastError = SqlErrorText(h.lastError());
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
    m_lastError = SqlErrorText(h.lastError());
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
    QStringList names;
    QSqlQuery q(handle());
    if (m_dialect && q.exec(m_dialect->ownTablesQuery())) {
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
