#include "FilePlace.h"

#include <QFileInfo>
#include <QSaveFile>

namespace FilePlace {

Status Check(const QString& path)
{
    const QFileInfo target(path);
    if (!QFileInfo(target.absolutePath()).isDir())
        return Status::failure(QStringLiteral("The folder %1 does not exist.").arg(target.absolutePath()));
    if (target.isSymLink())
        return Status::failure(QStringLiteral("%1 is a link; a file is written only where it is named, never through a "
                                              "link. Remove the link or name another file.")
                                   .arg(target.absoluteFilePath()));
    if (target.exists() && !target.isFile())
        return Status::failure(QStringLiteral("%1 is not a file.").arg(target.absoluteFilePath()));
    return Status::success();
}

Status WriteWhole(const QString& path, const QByteArray& bytes)
{
    const Status place = Check(path);
    if (!place)
        return place;
    QSaveFile file(QFileInfo(path).absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Status::failure(QStringLiteral("%1 cannot be written (%2).").arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    return Status::success();
}

} // namespace FilePlace
