// The database commands of plomar-cli: the Access import, whole-database copies, the screen
// texts and the clock's text table file.
#include "cli/Cli.h"

#include "language/TextTableFile.h"
#include "platform/GuardedAccessFile.h"
#include "shell/AccessImport.h"
#include "shell/Backups.h"
#include "shell/DefaultTexts.h"
#include "shell/ScreenLanguages.h"
#include "shell/Translate.h"

#include <QFileInfo>
#include <cstdio>

namespace Cli
{

// Takes exactly one argument, the file to read; an argument starting with "--" is refused, so a
// mistyped option is never opened as the file. The opened file's version is printed first, and the
// callback prints each table's row count as the import goes. Translations are invalidated only
// after a successful import, because a failed import returns before that call.
int ImportAccess(Run& run, Arguments& args)
{
    if (args.rest.size() != 1 || args.rest.constFirst().startsWith(QLatin1String("--")))
        return usage(QStringLiteral("import takes the Access file"));
    QString error;
    auto access = GuardedAccessFile::open(args.rest.constFirst(), &error);
    if (!access) {
        line(error);
        return Failed;
    }
    // The version text comes from the opened file and shows which file the import works from.
    line(QStringLiteral("Reading %1 (%2).").arg(args.rest.constFirst(), access->version()));
    AccessImport::Report report;
    const Status imported = AccessImport::Import(
        *access, run.db, AccessImport::PlomarTables(), QStringLiteral("fanciers"), &report,
        [](const QString& table, int rows) {
            line(QStringLiteral("%1: %2 rows").arg(table).arg(rows));
        });
    if (!imported) {
        line(imported.message);
        return Failed;
    }
    InvalidateTranslations();
    line(QStringLiteral("Imported into %1:").arg(run.db.describe()));
    line(report.summary());
    return Done;
}

// Takes exactly one target file. The success line prints the absolute path, so a relative FILE
// shows the folder it was written to.
int BackupDatabase(Run& run, Arguments& args)
{
    if (args.rest.size() != 1 || args.rest.constFirst().startsWith(QLatin1String("--")))
        return usage(QStringLiteral("backup takes the file to write"));
    const Status made = Backups::BackupTo(run.db, args.rest.constFirst());
    if (!made) {
        line(made.message);
        return Failed;
    }
    line(QStringLiteral("The database was copied to %1.")
             .arg(QFileInfo(args.rest.constFirst()).absoluteFilePath()));
    return Done;
}

// The file names go to standard output, one per line, through printf. The note for an empty result
// goes through line(), so only names ever reach standard output and it can be piped.
int ListBackups(Run& run, Arguments& args)
{
    if (!args.rest.isEmpty())
        return usage(QStringLiteral("backups takes no options"));
    const QStringList files = Backups::AutomaticBackupFiles(run.db);
    if (files.isEmpty())
        line(QStringLiteral("No automatic copy of this database is kept."));
    for (const QString& f : files)
        std::printf("%s\n", qPrintable(f));
    return Done;
}

// texts load CODE [--overwrite]
int Texts(Run& run, Arguments& args)
{
    // The flag is taken out of the arguments before the count check, so what is left must be
    // exactly "load" and a code.
    const bool overwrite = args.flag(QStringLiteral("--overwrite"));
    if (args.rest.size() != 2 || args.rest.at(0) != QLatin1String("load"))
        return usage(QStringLiteral("texts load takes a language: %1")
                         .arg(ScreenLanguages::Codes().join(QLatin1Char('|'))));
    const QString code = args.rest.at(1);
    // The code must be one of ScreenLanguages::Codes(); the usage message lists them all, joined
    // with commas, and repeats the refused code in quotes.
    if (!ScreenLanguages::Codes().contains(code))
        return usage(QStringLiteral("texts load takes one of %1, not \"%2\"")
                         .arg(ScreenLanguages::Codes().join(QStringLiteral(", ")), code));
    ScreenLanguages::LoadReport report;
    const Status loaded = ScreenLanguages::Load(run.db, ScreenLanguages::Program::Plomar,
                                                DefaultScreenTexts(), code, overwrite, &report);
    // When the load fails, the message says the screen texts were left unchanged and then gives
    // the reason.
    if (!loaded) {
        line(QStringLiteral("The screen texts were not changed: ") + loaded.message);
        return Failed;
    }
    line(QStringLiteral("Screen texts in %1: %2")
             .arg(ScreenLanguages::Name(code), report.summary()));
    return Done;
}

// Writes the clock's text table from one database field into a single file named on the command
// line.
int GenerateStrings(Run& run, Arguments& args)
{
    bool bad = false;
    const QString field = args.value(QStringLiteral("--field"), &bad);
    if (bad || args.rest.size() != 1 || args.rest.constFirst().startsWith(QLatin1String("--")))
        return usage(QStringLiteral("generate-strings takes the file to write and --field NAME"));
    const QString path = args.rest.constFirst();
    // A null field means --field was not given, and then the field spaans is used, as the help
    // text says.
    const Status written = TextTableFile::GenerateTextTable(
        run.db, field.isNull() ? QStringLiteral("spaans") : field, path);
    if (!written) {
        line(written.message);
        return Failed;
    }
    line(
        QStringLiteral("The text table was written to %1").arg(QFileInfo(path).absoluteFilePath()));
    return Done;
}

} // namespace Cli
