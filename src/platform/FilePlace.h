#pragma once

#include "platform/Status.h"

#include <QByteArray>
#include <QString>

class Database;

// Files the programs write where the user named them: in the folder named, never through a
// link standing at the name (a link planted in a shared folder would send the file elsewhere),
// never over the open database or its log.
namespace FilePlace
{

// A path as the file system resolves it, also when its last part does not exist yet: links
// and ".." followed.
QString Resolved(const QString& path);

// The path is the SQLite database at databasePath, its log, its shared memory or its journal,
// however it is written.
bool IsDatabaseFile(const QString& path, const QString& databasePath);

// Whether a file may be written at path: its folder exists, the name is not a link, and it is
// none of the files of db (when given and an SQLite file).
Status Check(const QString& path, const Database* db = nullptr);

// The bytes into path, whole or not at all, after Check.
Status WriteWhole(const QString& path, const QByteArray& bytes, const Database* db = nullptr);

} // namespace FilePlace
