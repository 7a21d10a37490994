#include "shell/Startup.h"

#include "platform/Database.h"
#include "shell/ClubSchema.h"
#include "shell/Settings.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

QString DefaultDatabasePath(const QString& programFolder, const QString& fileName)
{
    const QString besideProgram = QDir(programFolder).filePath(fileName);
    // An installed program (in a folder "bin") keeps its database in the user's data folder,
    // also when the folder could be written (as root); one run from where it was built or
    // unpacked keeps it beside itself.
    const bool installed = QFileInfo(programFolder).fileName() == QLatin1String("bin");
    if (QFileInfo::exists(besideProgram) || (!installed && QFileInfo(programFolder).isWritable()))
        return besideProgram;
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataFolder);
    return QDir(dataFolder).filePath(fileName);
}

Status StartPlomar(const QString& databaseLocation, Database* db)
{
    QString error;
    *db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(databaseLocation), &error);
    if (!db->isOpen())
        return Status::failure(error);
    return Status::success();
}
