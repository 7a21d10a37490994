#include "Backups.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace Backups {

namespace {
bool isSqlite(const Database& db)
{
    return db.location().kind == DatabaseLocation::Kind::SqliteFile;
}

QString folderOf(const Database& db)
{
    return QFileInfo(db.location().path).absoluteDir().filePath(QStringLiteral("backups"));
}

QString baseOf(const Database& db)
{
    return QFileInfo(db.location().path).completeBaseName();
}
} // namespace

Status BackupTo(Database& db, const QString& file)
{
    if (!isSqlite(db))
        return Status::failure(QStringLiteral("A PostgreSQL database is saved with pg_dump (see the README)."));
    const QFileInfo target(file);
    if (!QFileInfo(target.absolutePath()).isDir())
        return Status::failure(QStringLiteral("The folder %1 does not exist.").arg(target.absolutePath()));
    // Written beside the target first, so a copy that fails half-way never stands there.
    const QString partial = target.absoluteFilePath() + QStringLiteral(".partial");
    QFile::remove(partial);
    const Status copied = db.exec(QStringLiteral("VACUUM INTO ?"), {partial});
    if (!copied) {
        QFile::remove(partial);
        return Status::failure(QStringLiteral("The copy could not be made: ") + copied.message);
    }
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(partial, target.absoluteFilePath())) {
        QFile::remove(partial);
        return Status::failure(QStringLiteral("%1 cannot be written.").arg(target.absoluteFilePath()));
    }
    return Status::success();
}

void Discard(const QString& made)
{
    if (!made.isEmpty())
        QFile::remove(made);
}

Status AutomaticBackup(Database& db, const QString& reason, QString* made)
{
    if (!isSqlite(db))
        return Status::success();
    const QString folder = folderOf(db);
    if (!QDir().mkpath(folder))
        return Status::failure(QStringLiteral("The folder %1 cannot be made for the automatic copy.").arg(folder));
    const QString name = QStringLiteral("%1-%2-%3.db")
                             .arg(baseOf(db), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), reason);
    const Status copied = BackupTo(db, QDir(folder).filePath(name));
    if (!copied)
        return copied;
    if (made)
        *made = QDir(folder).filePath(name);
    const QStringList all = AutomaticBackupFiles(db);
    for (int i = KeptAutomatic; i < all.size(); ++i)
        QFile::remove(all.at(i));
    return Status::success();
}

QStringList AutomaticBackupFiles(const Database& db)
{
    if (!isSqlite(db))
        return {};
    const QDir folder(folderOf(db));
    QStringList files;
    // The time in the name sorts them.
    for (const QString& f : folder.entryList({baseOf(db) + QStringLiteral("-*.db")}, QDir::Files, QDir::Name | QDir::Reversed))
        files << folder.filePath(f);
    return files;
}

Status RestoreFrom(Database& db, const QString& file, const QString& ownTable)
{
    if (!isSqlite(db))
        return Status::failure(QStringLiteral("A PostgreSQL database is restored with its own tools (see the README)."));
    if (!QFileInfo(file).isFile())
        return Status::failure(QStringLiteral("There is no file %1.").arg(file));
    if (QFileInfo(file).canonicalFilePath() == QFileInfo(db.location().path).canonicalFilePath())
        return Status::failure(QStringLiteral("%1 is the database itself, not a copy of it.").arg(file));
    QString error;
    {
        // A look first: a copy of this program's database, and readable.
        Database copy = Database::open(DatabaseLocation::parse(file), &error);
        const bool ours = copy.isOpen() && copy.hasTable(ownTable);
        copy.close();
        if (!ours)
            return Status::failure(error.isEmpty() ? QStringLiteral("%1 is not a copy of this database (it has no table %2).").arg(file, ownTable)
                                                   : error);
    }
    QString made;
    const Status kept = AutomaticBackup(db, QStringLiteral("before-restore"), &made);
    if (!kept)
        return kept;
    const Status attached = db.exec(QStringLiteral("ATTACH DATABASE ? AS saved"), {file});
    if (!attached) {
        Discard(made);
        return attached;
    }
    Status step = db.transaction() ? Status::success() : Status::failure(db.lastError());
    for (const QString& table : db.tables()) {
        if (!step)
            break;
        if (table.startsWith(QLatin1String("sqlite_")))
            continue;
        // The columns both have; a table the copy lacks is left as it is.
        QSqlQuery q;
        QStringList theirs;
        if (db.select(q, QStringLiteral("SELECT name FROM saved.pragma_table_info(?)"), {table})) {
            while (q.next())
                theirs << q.value(0).toString().toLower();
        }
        if (theirs.isEmpty())
            continue;
        QStringList common;
        for (const QString& f : db.fieldNames(table)) {
            if (theirs.contains(f.toLower()))
                common << db.dialect().id(f.toLower());
        }
        const QString columns = common.join(QStringLiteral(", "));
        step = db.exec(QStringLiteral("DELETE FROM main.%1").arg(db.dialect().id(table)));
        if (step)
            step = db.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM saved.%1").arg(db.dialect().id(table), columns));
    }
    if (!step || !db.commit()) {
        const QString why = step ? db.lastError() : step.message;
        db.rollback();
        db.exec(QStringLiteral("DETACH DATABASE saved"));
        Discard(made);
        return Status::failure(QStringLiteral("Nothing was restored: ") + why);
    }
    db.exec(QStringLiteral("DETACH DATABASE saved"));
    return Status::success();
}

} // namespace Backups
