#include "platform/FilePlace.h"

#include "platform/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace FilePlace
{

QString Resolved(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

bool IsDatabaseFile(const QString& path, const QString& databasePath)
{
    if (databasePath.isEmpty())
        return false;
    const QString database = Resolved(databasePath);
    const QString where = Resolved(path);
    for (const QString& own :
         {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm"),
          database + QStringLiteral("-journal")}) {
        if (where == own)
            return true;
    }
    return false;
}

Status Check(const QString& path, const Database* db)
{
    const QFileInfo target(path);
    if (!QFileInfo(target.absolutePath()).isDir())
        return Status::failure(
            QStringLiteral("The folder %1 does not exist.").arg(target.absolutePath()));
    if (db && db->location().kind == DatabaseLocation::Kind::SqliteFile &&
        IsDatabaseFile(path, db->location().path))
        return Status::failure(
            QStringLiteral("%1 is the database itself (or its log): nothing is written there.")
                .arg(target.absoluteFilePath()));
    if (target.isSymLink())
        return Status::failure(
            QStringLiteral(
                "%1 is a link; a file is written only where it is named, never through a "
                "link. Remove the link or name another file.")
                .arg(target.absoluteFilePath()));
    if (target.exists() && !target.isFile())
        return Status::failure(QStringLiteral("%1 is not a file.").arg(target.absoluteFilePath()));
    return Status::success();
}

Status WriteWhole(const QString& path, const QByteArray& bytes, const Database* db)
{
    const Status place = Check(path, db);
    if (!place)
        return place;
    QSaveFile file(QFileInfo(path).absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Status::failure(QStringLiteral("%1 cannot be written (%2).")
                                   .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    return Status::success();
}

} // namespace FilePlace
