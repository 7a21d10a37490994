// The list commands of plomar-cli: the printed list, the kept lists, spreadsheet files of
// the lists and the fanciers.
#include "cli/Cli.h"

#include "linking/ListExchange.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "platform/FilePlace.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "shell/Backups.h"
#include "shell/Csv.h"
#include "shell/ListHistory.h"
#include "shell/ValueText.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace Cli
{

namespace
{

// Writes the whole byte array through FilePlace::WriteWhole and prints the failure message itself,
// so a caller only has to return Failed when this gives false.
bool writeFile(Database& db, const QString& path, const QByteArray& bytes)
{
    const Status written = FilePlace::WriteWhole(path, bytes, &db);
    if (!written)
        line(written.message);
    return written.ok;
}

// Opens the file read-only and prints the path with Qt's error text when it cannot be opened.
bool readFile(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        line(QStringLiteral("%1 cannot be read (%2).").arg(path, file.errorString()));
        return false;
    }
    // A list of 10,000 pigeons is well under a megabyte: a file far bigger is no list.
    if (file.size() > ListExchange::MaxFileBytes) {
        // The size is checked before readAll(), so a file too big to be a list is never loaded
        // into memory.
        line(QStringLiteral("%1 holds %2 bytes; a list file holds at most %3.")
                 .arg(path)
                 .arg(file.size())
                 .arg(ListExchange::MaxFileBytes));
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// The lines an import refused, each on its own line; nothing was stored.
int refusedLines(const QStringList& refused)
{
    // Always returns Failed, so a caller can simply return its result once any line has been
    // refused.
    for (const QString& r : refused)
        line(r);
    line(QStringLiteral("Nothing was imported: mend the lines above and import again."));
    return Failed;
}

// restore FILE: the whole database from a copy.
int restoreDatabase(Run& run, const QString& file)
{
    // The "fanciers" argument goes to Backups::RestoreFrom as it is. On success the message says
    // the database was copied first, as it stood, before it was overwritten.
    const Status restored = Backups::RestoreFrom(run.db, file, QStringLiteral("fanciers"));
    if (!restored) {
        line(restored.message);
        return Failed;
    }
    line(QStringLiteral("The database was restored from %1; it was copied first as it stood.")
             .arg(file));
    return Done;
}

} // namespace

// The checks run in a set order. First the options (--fancier and a non-empty --pdf). Then the
// fancier's header lines, where an empty result means no such fancier. Then the stored pigeons,
// and then the target place. All of this happens before anything is rendered, so a PDF is only
// drawn once every input has loaded.
int PrintList(Run& run, Arguments& args)
{
    bool bad = false;
    const int id = fancierId(args, &bad);
    const QString pdf = args.value(QStringLiteral("--pdf"), &bad);
    if (bad || pdf.isEmpty() || !args.rest.isEmpty())
        return usage(QStringLiteral("print-list takes --fancier ID and --pdf FILE"));
    const QStringList header = FancierHeaderLines(run.db, id);
    if (header.isEmpty()) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    PigeonGrid grid;
    const Status loaded = LoadPigeonList(run.db, id, grid);
    if (!loaded) {
        line(QStringLiteral("The pigeons of fancier %1 cannot be read: %2")
                 .arg(id)
                 .arg(loaded.message));
        return Failed;
    }
    // The place is checked before printing, so an unwritable target fails with its own message and
    // no page is ever drawn.
    const Status place = FilePlace::Check(pdf, &run.db);
    if (!place) {
        line(place.message);
        return Failed;
    }
    // A Printer is made inside the callback around the device that PrintToPdf hands over, so it
    // only lives while that device is in use.
    const bool written = PrintToPdf(pdf, [&](QPrinter* device) {
        Printer printer(device);
        PrintPigeonList(printer, header, grid);
    });
    if (!written) {
        line(QStringLiteral("The file %1 could not be written.").arg(pdf));
        return Failed;
    }
    // The count printed is the grid's row count minus two, clamped at zero. A grid of 12 rows
    // gives "10 pigeons", and a grid of one row gives 0.
    line(QStringLiteral("%1 pigeons printed into %2.").arg(qMax(0, grid.Rows() - 2)).arg(pdf));
    return Done;
}

// Prints the kept lists of one fancier, one per line, as the generation number, a tab and the
// description, on standard output.
int History(Run& run, Arguments& args)
{
    bool bad = false;
    const int id = fancierId(args, &bad);
    if (bad || !args.rest.isEmpty())
        return usage(QStringLiteral("history takes --fancier ID"));
    QString error;
    const QList<ListHistory::SavedList> lists = ListHistory::Lists(run.db, id, &error);
    // A non-empty error means the lists could not be read. It is kept apart from an empty list,
    // which is only a note and still ends in Done.
    if (!error.isEmpty()) {
        line(QStringLiteral("The earlier lists cannot be read: ") + error);
        return Failed;
    }
    if (lists.isEmpty())
        line(QStringLiteral("No earlier list of fancier %1 is kept.").arg(id));
    for (const ListHistory::SavedList& list : lists)
        std::printf("%d\t%s\n", list.generation, qPrintable(ListHistory::Describe(list)));
    return Done;
}

// Serves four commands, and tells them apart by run.command. A name ending in "-list" works on one
// fancier's pigeon list and needs --fancier; other names work on the fancier list. A name starting
// with "export" writes the file, and all other names read it. For example, "import-list --fancier
// 5 f.csv --yes" gives lists true, id 5 and the preset answer 1.
int Exchange(Run& run, Arguments& args)
{
    const QString& command = run.command;
    bool bad = false;
    const bool lists = command.endsWith(QLatin1String("-list"));
    // The fancier commands take no --fancier. Their id stays 0, and fancierId is not called, so it
    // cannot set bad.
    const int id = lists ? fancierId(args, &bad) : 0;
    const bool yes = args.flag(QStringLiteral("--yes")), no = args.flag(QStringLiteral("--no"));
    const bool allowEmpty = args.flag(QStringLiteral("--empty"));
    const Csv::Encoding encoding =
        args.flag(QStringLiteral("--ansi")) ? Csv::Encoding::Ansi : Csv::Encoding::Unicode;
    // --yes installs 1, --no installs -1 and neither installs 0. The case where both are given is
    // refused just below, after the answers have been installed.
    run.InstallAnswers(yes ? 1 : no ? -1 : 0);
    if (bad || (yes && no) || args.rest.size() != 1 ||
        args.rest.constFirst().startsWith(QLatin1String("--")))
        return usage(command + (lists ? QStringLiteral(" takes --fancier ID and the file")
                                      : QStringLiteral(" takes the file")));
    const QString path = args.rest.constFirst();
    Database& db = run.db;
    // The fancier must exist before any file is read or written, so a wrong id never leaves a file
    // behind or reads one for nothing.
    if (lists &&
        db.scalar(QStringLiteral("SELECT count(*) FROM fanciers WHERE id = ?"), {id}).toInt() ==
            0) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    QString error;
    if (command.startsWith(QLatin1String("export"))) {
        const QByteArray file = lists ? ListExchange::PigeonListFile(db, id, &error)
                                      : ListExchange::FancierListFile(db, &error);
        // An empty byte array is taken as failure, and the error text is printed as the reason.
        if (file.isEmpty()) {
            line(error);
            return Failed;
        }
        if (!writeFile(db, path, file))
            return Failed;
        line(QStringLiteral("Written to %1.").arg(QFileInfo(path).absoluteFilePath()));
        return Done;
    }
    QByteArray file;
    if (!readFile(path, &file))
        return Failed;
    if (!lists) {
        // Every line is checked before anything is added. One refused line prints all the refusals
        // and adds no fancier.
        const auto checked = ListExchange::CheckFancierList(db, file, encoding);
        if (!checked.refused.isEmpty())
            return refusedLines(checked.refused);
        const Status added = ListExchange::AddFanciers(db, checked.rows);
        if (!added) {
            line(QStringLiteral("Nothing was imported: ") + added.message);
            return Failed;
        }
        line(QStringLiteral("Added %1.")
                 .arg(Counted(int(checked.rows.size()), QStringLiteral("fancier"),
                              QStringLiteral("fanciers"))));
        return Done;
    }
    // --empty lets a file without pigeons pass the check, and --ansi changes the encoding the file
    // is read with. As with fanciers, any refused line stops the import before anything is stored.
    const auto checked = ListExchange::CheckPigeonList(db, id, file, allowEmpty, encoding);
    if (!checked.refused.isEmpty())
        return refusedLines(checked.refused);
    // The question is only asked when the fancier already has stored pigeons. It is answered by
    // --yes or --no, or on the terminal when neither was given. A no returns Failed and leaves the
    // list as it was.
    const int stored =
        db.scalar(QStringLiteral("SELECT count(*) FROM pigeons WHERE fancier = ?"), {id}).toInt();
    if (stored > 0 &&
        !AskYesNo(QStringLiteral("Replace the %1 of fancier %2 by the %3 of the file?")
                      .arg(Counted(stored, QStringLiteral("stored pigeon"),
                                   QStringLiteral("stored pigeons")))
                      .arg(id)
                      .arg(Counted(int(checked.rows.size()), QStringLiteral("pigeon"),
                                   QStringLiteral("pigeons"))),
                  QStringLiteral("plomar-cli")))
        return Failed;
    // The replacement only happens after the check and the question have both passed. The success
    // message says the replaced list is kept.
    const Status replaced = ListExchange::ReplacePigeonList(db, id, checked.rows);
    if (!replaced) {
        line(QStringLiteral("Nothing was imported: ") + replaced.message);
        return Failed;
    }
    line(QStringLiteral("Fancier %1 has the %2 of the file now; the list it replaced is kept.")
             .arg(id)
             .arg(Counted(int(checked.rows.size()), QStringLiteral("pigeon"),
                          QStringLiteral("pigeons"))));
    return Done;
}

// Has two forms. A single argument that does not start with "--" restores the whole database from
// that file. Otherwise --fancier with an optional --generation puts back one kept list.
int Restore(Run& run, Arguments& args)
{
    if (args.rest.size() == 1 && !args.rest.constFirst().startsWith(QLatin1String("--")))
        return restoreDatabase(run, args.rest.constFirst());
    bool bad = false;
    QString why;
    const int id = fancierId(args, &bad, &why);
    const int wanted = numberOption(args, QStringLiteral("--generation"), 1,
                                    std::numeric_limits<int>::max(), 0, &bad, &why);
    // The specific message in why, for example a number out of range, is shown before the generic
    // usage text.
    if (!why.isEmpty())
        return usage(why);
    if (bad || !args.rest.isEmpty())
        return usage(QStringLiteral("restore takes --fancier ID and --generation N"));
    const QList<ListHistory::SavedList> lists = ListHistory::Lists(run.db, id);
    if (lists.isEmpty()) {
        line(
            QStringLiteral("No earlier list of fancier %1 is kept: nothing was restored.").arg(id));
        return Failed;
    }
    // The default is the first entry of the kept lists, which the history help calls the newest.
    // Any wanted value above zero must match a generation that is actually kept, or the command is
    // refused as a usage error.
    int generation = lists.front().generation;
    if (wanted > 0) {
        generation = wanted;
        const bool known =
            std::any_of(lists.begin(), lists.end(), [generation](const ListHistory::SavedList& l) {
                return l.generation == generation;
            });
        if (!known)
            return usage(
                QStringLiteral("--generation needs one of the lists plomar-cli history shows"));
    }
    const Status restored = ListHistory::Restore(run.db, id, generation);
    if (!restored) {
        line(QStringLiteral("The list was not restored; the stored list is unchanged: ") +
             restored.message);
        return Failed;
    }
    // The pigeon count is read back from the database after the restore, so the message shows what
    // is now stored.
    const int pigeons =
        run.db.scalar(QStringLiteral("SELECT count(*) FROM pigeons WHERE fancier = ?"), {id})
            .toInt();
    line(QStringLiteral("Restored list %1: fancier %2 has %3 again; the list it replaced is kept.")
             .arg(generation)
             .arg(id)
             .arg(Counted(pigeons, QStringLiteral("pigeon"), QStringLiteral("pigeons"))));
    return Done;
}

} // namespace Cli
