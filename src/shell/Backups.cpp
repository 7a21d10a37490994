#include "shell/Backups.h"

#include "platform/FilePlace.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace Backups
{

namespace
{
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

// The automatic copies of this database and no other: its name, then the time they were made
// ("club-20261213-101500-123-import.db"), so "club-old.db"'s copies are not "club.db"'s.
QRegularExpression copyName(const Database& db)
{
    return QRegularExpression(
        QStringLiteral("^%1-[0-9]{8}-[0-9]{6}-[0-9]{3}(-[0-9]+)?-[a-z-]+\\.db$")
            .arg(QRegularExpression::escape(baseOf(db))));
}

// A copy being written is "<target>.<process>.partial": one a killed copy left behind is
// known by its process, which runs no more.
const QString kPartial = QStringLiteral(".partial");

bool gone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// What copies killed half-way left: their partial files with the journal SQLite kept beside
// them, and the claims on copy names (each holds the process that made it).
void removeLeftPartials(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("*") + kPartial,
                        QStringLiteral("*") + kPartial + QStringLiteral("-journal")},
                       QDir::Files | QDir::Hidden)) {
        const QString base = name.endsWith(QLatin1String("-journal")) ? name.chopped(8) : name;
        const QStringList parts = base.split(QLatin1Char('.'));
        bool number = false;
        const qint64 pid = parts.size() >= 3 ? parts.at(parts.size() - 2).toLongLong(&number) : 0;
        if (number && gone(pid))
            QFile::remove(dir.filePath(name));
    }
    for (const QString& name :
         dir.entryList({QStringLiteral("*.claim")}, QDir::Files | QDir::Hidden)) {
        QFile claim(dir.filePath(name));
        bool number = false;
        const qint64 pid =
            claim.open(QIODevice::ReadOnly) ? claim.readAll().trimmed().toLongLong(&number) : 0;
        claim.close();
        if (number && gone(pid))
            claim.remove();
    }
}
} // namespace

Status BackupTo(Database& db, const QString& file)
{
    if (!isSqlite(db))
        return Status::failure(
            QStringLiteral("A PostgreSQL database is saved with pg_dump (see the README)."));
    const QFileInfo target(file);
    // Never over the database, its log or its shared memory, whatever the path's links or ".."
    // make of it; never through a link at the name given.
    const Status place = FilePlace::Check(file, &db);
    if (!place)
        return place;
    removeLeftPartials(target.absolutePath());
    // Written beside the target first, under a name of this process's own (an empty file made
    // here and nowhere else), so a copy that fails half-way never stands there and two copies
    // at once never meet.
    static std::atomic<int> counter{0};
    QString partial;
    QFile reserved;
    for (int attempt = 0; attempt < 100 && partial.isEmpty(); ++attempt) {
        const QString name = QStringLiteral("%1.%2.%3%4")
                                 .arg(target.absoluteFilePath())
                                 .arg(counter++)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(kPartial);
        reserved.setFileName(name);
        if (reserved.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            reserved.close();
            partial = name;
        }
    }
    if (partial.isEmpty())
        return Status::failure(QStringLiteral("The copy could not be made: %1 cannot be written.")
                                   .arg(target.absolutePath()));
    const Status copied = db.exec(QStringLiteral("VACUUM INTO ?"), {partial});
    if (!copied) {
        QFile::remove(partial);
        return Status::failure(QStringLiteral("The copy could not be made: ") + copied.message);
    }
    // In place at once: rename replaces what stood there in one step.
    if (::rename(QFile::encodeName(partial).constData(),
                 QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(partial);
        return Status::failure(
            QStringLiteral("%1 cannot be written.").arg(target.absoluteFilePath()));
    }
    return Status::success();
}

void Discard(const QString& made)
{
    if (!made.isEmpty())
        QFile::remove(made);
}

Status AutomaticBackup(Database& db, const QString& reason, QString* made, Scope scope)
{
    if (made)
        made->clear();
    if (!isSqlite(db))
        return Status::success();
    if (scope == Scope::OneFancier) {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        for (const QString& f : AutomaticBackupFiles(db)) {
            if (QFileInfo(f).fileName().mid(baseOf(db).size() + 1, 8) == today)
                return Status::success(); // today's copy stands; his list history keeps the rest
        }
    }
    const QString folder = folderOf(db);
    if (!QDir().mkpath(folder))
        return Status::failure(
            QStringLiteral("The folder %1 cannot be made for the automatic copy.").arg(folder));
    // A name of its own: two copies made in the same millisecond (two PCs) take the next.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path;
    Status copied = Status::failure(QString());
    for (int n = 1; n <= 50; ++n) {
        const QString name =
            n == 1 ? QStringLiteral("%1-%2-%3.db").arg(baseOf(db), stamp, reason)
                   : QStringLiteral("%1-%2-%3-%4.db").arg(baseOf(db), stamp).arg(n).arg(reason);
        path = QDir(folder).filePath(name);
        // Taken when it stands there already (or another copy is making it right now).
        QFile claim(path + QStringLiteral(".claim"));
        if (QFileInfo::exists(path) || !claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        claim.write(
            QByteArray::number(QCoreApplication::applicationPid())); // whose it is, for a cleanup
        claim.close();
        copied = QFileInfo::exists(path) ? Status::failure(QString()) : BackupTo(db, path);
        claim.remove();
        if (copied || !copied.message.isEmpty())
            break;
    }
    if (!copied)
        return copied.message.isEmpty()
                   ? Status::failure(QStringLiteral("No name is free for the automatic copy in %1.")
                                         .arg(folder))
                   : copied;
    if (made)
        *made = path;
    // The newest KeptAutomatic stay, this one among them whatever the dates of the others (a
    // PC clock set ahead once named some in the future).
    QStringList others = AutomaticBackupFiles(db);
    others.removeAll(path);
    for (int i = KeptAutomatic - 1; i < others.size(); ++i)
        QFile::remove(others.at(i));
    return Status::success();
}

QStringList AutomaticBackupFiles(const Database& db)
{
    if (!isSqlite(db))
        return {};
    const QDir folder(folderOf(db));
    const QRegularExpression own = copyName(db);
    QStringList files;
    // The time in the name sorts them.
    for (const QString& f : folder.entryList({baseOf(db) + QStringLiteral("-*.db")}, QDir::Files,
                                             QDir::Name | QDir::Reversed)) {
        if (own.match(f).hasMatch())
            files << folder.filePath(f);
    }
    return files;
}

Status RestoreFrom(Database& db, const QString& file, const QString& ownTable)
{
    if (!isSqlite(db))
        return Status::failure(QStringLiteral(
            "A PostgreSQL database is restored with its own tools (see the README)."));
    if (!QFileInfo(file).isFile())
        return Status::failure(QStringLiteral("There is no file %1.").arg(file));
    if (FilePlace::Resolved(file) == FilePlace::Resolved(db.location().path))
        return Status::failure(
            QStringLiteral("%1 is the database itself, not a copy of it.").arg(file));
    QString error;
    {
        // A look first: a copy of this program's database, and readable.
        Database copy = Database::open(DatabaseLocation::parse(file), &error);
        const bool ours = copy.isOpen() && copy.hasTable(ownTable);
        copy.close();
        if (!ours)
            return Status::failure(
                error.isEmpty()
                    ? QStringLiteral("%1 is not a copy of this database (it has no table %2).")
                          .arg(file, ownTable)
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
        // The copy's own table (the schema as the function's second argument: "saved." in
        // front of it reads the main database's on this SQLite).
        if (db.select(q, QStringLiteral("SELECT name FROM pragma_table_info(?, 'saved')"),
                      {table})) {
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
            step = db.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM saved.%1")
                               .arg(db.dialect().id(table), columns));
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
