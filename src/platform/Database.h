#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

#include "platform/SqlDialect.h"
#include "platform/Status.h"

// Where a database lives: an SQLite file or a PostgreSQL server.
struct DatabaseLocation {
    enum class Kind { SqliteFile, Postgres };
    Kind kind = Kind::SqliteFile;
    QString path; // SQLite file
    QString host; // PostgreSQL
    int port = 0; // 0: none given (the server's default, or a service file's)
    QString name;
    QString user;
    QString password;
    // The URL's other parameters (sslmode, sslrootcert, connect_timeout, application_name,
    // options, service, ...), passed on to the server connection as they stand.
    QList<QPair<QString, QString>> parameters;

    // A file path, or "postgresql://user:password@host:port/dbname?parameter=value&...".
    static DatabaseLocation parse(const QString& text);
    QString describe() const;
};

// One open connection. Every statement is prepared and its values bound;
// no SQL text ever carries a value.
class Database
{
public:
    Database() = default;

    // Opens an existing database, or creates the file when it does not exist
    // (createIfMissing). The caller decides what a new database holds.
    static Database open(const DatabaseLocation& where, QString* error, bool* created = nullptr);
    void close();

    bool isOpen() const;
    const SqlDialect& dialect() const { return *m_dialect; }
    QSqlDatabase handle() const;
    QString describe() const { return m_where.describe(); }
    const DatabaseLocation& location() const { return m_where; }

    // Runs a statement; values are bound in order to its '?' placeholders.
    Status exec(const QString& sql, const QVariantList& values = {});
    // The same, telling how many rows the statement changed.
    Status exec(const QString& sql, const QVariantList& values, int* rowsChanged);
    // Runs a query and leaves it positioned before the first row.
    bool select(QSqlQuery& query, const QString& sql, const QVariantList& values = {},
                QString* error = nullptr);
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    // The id the database assigned to the row the last insert on this connection wrote.
    QVariant insertReturningId(const QString& sql, const QVariantList& values, QString* error);
    // Inserts one row into table and reads it back as stored (with the table's defaults):
    // the given columns, in their order. False with the reason in error.
    bool insertReturningRow(const QString& table, const QStringList& names,
                            const QVariantList& values, const QStringList& columns,
                            QVariantList* row, QString* error);

    // On SQLite the write lock is taken at once (waiting for another writer as long as the
    // busy timeout allows), unless writeLockNow is false: then at the first write.
    bool transaction(bool writeLockNow = true);
    bool commit();
    bool rollback();
    // steps in one transaction, committed when they all went well; a transaction the
    // server ended for a serialization failure or a deadlock is run again, up to attempts.
    Status inTransaction(const std::function<Status()>& steps, int attempts = 3);
    // The last failure was a serialization failure or deadlock (worth running again).
    bool retryable() const;
    // The last failure was a value that must be unique and is taken.
    bool uniqueViolation() const;
    // The engine's code of the last failure (PostgreSQL: its SQLSTATE).
    QString lastErrorCode() const { return m_lastCode; }
    // The end of a transaction: committed when every step went well, else rolled back; the
    // failure says why (the step's reason, or the commit's).
    Status finish(const Status& steps);

    QStringList tables() const;
    bool hasTable(const QString& table) const;
    // Field names of a table as the database spells them.
    QStringList fieldNames(const QString& table) const;
    QString lastError() const { return m_lastError; }
    // SQLite: the journal mode the file runs in.
    QString journalMode() const { return m_journalMode; }
    // SQLite: readers stop waiting for a writer and a writer for readers (write-ahead log,
    // kept in the file). Where the file system cannot share the log (read-only, some network
    // shares) the file stays in its mode and the failure says so. Outside a transaction only.
    Status useSharedLog();

private:
    bool run(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error);
    bool begin(bool writeLockNow);
    // A server connection that broke off (PostgreSQL restarted, the network dropped) is
    // found after a failure and opened again before the next transaction or read: a save
    // under way fails with the server's reason, the next action goes through.
    bool connectionLost();
    bool reconnectIfLost();
    QString m_connection;
    QString m_journalMode;
    QString m_lastCode;
    bool m_inTransaction = false;
    bool m_broken = false;
    DatabaseLocation m_where;
    std::shared_ptr<SqlDialect> m_dialect;
    QString m_lastError;
};

// A URL's parameters as the server connection's options: keyword='value', separated by ";".
QString ConnectOptions(const QList<QPair<QString, QString>>& parameters);

// The text of a database error as the messages show it.
QString SqlErrorText(const QSqlError& error);

// One statement prepared once and run with new values many times (a bulk insert).
class PreparedStatement
{
public:
    PreparedStatement(Database& db, const QString& sql);
    Status run(const QVariantList& values);

private:
    QSqlQuery m_query;
    QString m_error; // why it could not be prepared
};

// Many rows into one table: gathered and written a few hundred rows per statement, which
// is what makes an import of tens of thousands of rows quick. finish() writes the rest.
class BulkInsert
{
public:
    // columns as the statement names them (quoted where they must be).
    BulkInsert(Database& db, const QString& table, const QStringList& columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;
    Status add(const QVariantList& values);
    Status finish();

private:
    Status flush(int rows);
    Status addDirect(const QVariantList& values);
    void* m_direct = nullptr; // SQLite: the statement prepared on the connection itself
    Database& m_db;
    QString m_table;
    QStringList m_columns;
    QVariantList m_pending;
    int m_rows = 0;
    std::unique_ptr<PreparedStatement> m_full;
};
