// plomar-cli: the clock conversations and the list printout of PLOMAR without a window, on
// the very procedures the windows call. The commands live in files by group; this file
// holds their table, the help made from it, and the start.
#include "cli/Cli.h"

#include "shell/Settings.h"
#include "shell/Startup.h"
#include "shell/Translate.h"

#include <QGuiApplication>
#include <cstdio>

using namespace Cli;

namespace
{

// The help text starts with this introduction, then "Commands:" and every command's help lines in
// table order, and ends with kOutro.
const char* const kIntro = R"(Usage: plomar-cli [--database LOCATION] COMMAND [OPTIONS]

The clock conversations and the pigeon list of PLOMAR, without a window.

)";

// The common options, the timeouts and the exit codes, printed after the list of commands.
const char* const kOutro = R"(
Every clock command also takes --port COMn|DEVICE and --club-antenna; without them the
settings of the database are used, and --timeout SECONDS (1 to 86400): the longest the
whole conversation may take. Without it: clock-status 10 s, link 3600 s, every other clock
command 300 s. When it runs out the clock still gets its finish request, nothing is stored,
and the exit code is 3.

Options:
  --database LOCATION  the club database (an SQLite file or postgresql://...)
  --help, --version

Progress and messages go to standard error, one line each.
Exit codes: 0 done, 1 refused or failed (the antenna did not answer, nothing linked
after a refusal, ...), 2 usage (an unknown option, a number out of its range), 3 the
--timeout ran out, 130 interrupted (Ctrl-C; the clock still gets its finish request;
nothing is saved).
)";

// Every command: its name, what runs it, and its lines of the help. A name may stand twice
// when one command has two forms (restore).
struct Command {
    // Compared exactly, with no prefixes, against the first positional argument after the options.
    const char* name;
    // Gets the shared Run and the remaining Arguments, with the command name already taken out.
    // Its return value becomes the process exit code.
    Handler run;
    // Printed verbatim. Each entry is indented by two spaces and ends with its own newline, so the
    // entries can simply be joined.
    const char* help;
};

// The table order is both the help order and the lookup order. Several names share Exchange, which
// looks at run.command to see which one ran. The two "restore" entries both lead to Restore:
// find() always returns the first, so the second entry only adds its help lines, and Restore tells
// the two forms apart by its arguments.
const Command kCommands[] = {
    {"clock-status", ClockStatus,
     "  clock-status\n"
     "        Asks the clock until it is ready and prints its status text.\n"},
    {"upload", Upload,
     "  upload --fancier ID [--clock omnira|fleety|little-valdor|valdar] [--option 1|2|3] "
     "[--verify]\n"
     "        Sends the fancier and his stored pigeons to the clock (as Update Clock does).\n"
     "        --verify (Omnira and Fleety) reads the fancier's list back from the clock and\n"
     "        compares it, pigeon by pigeon (exit 1 when it differs).\n"},
    {"download", Download,
     "  download --clock omnira|fleety [--yes|--no]\n"
     "        Reads the fancier(s) and pigeons from the clock (as Read Clock does). --yes or --no\n"
     "        answers the questions whether stored pigeons are to be replaced and whether the\n"
     "        clock's pigeons that cannot be stored (named first) are left out while the others\n"
     "        are stored; without either they are asked on the terminal.\n"},
    {"print-list", PrintList,
     "  print-list --fancier ID --pdf FILE\n"
     "        Prints the fancier's stored pigeon list into a PDF file.\n"},
    {"link", Link,
     "  link --fancier ID [--single ROW] [--drop-unlinked] [--yes|--no]\n"
     "        Reads chips at the antenna down the stored list (or for one row) and saves the list\n"
     "        when a chip was linked. --yes or --no answers whether a row's chip is to be "
     "replaced. Pigeons still without a chip stay stored, unless\n"
     "        --drop-unlinked is given (the clock only takes linked pigeons).\n"},
    {"send", Send,
     "  send --fancier ID [--combine ID] [--verify] [--yes|--no]\n"
     "        Sends the fancier (or the combine) with his pigeons and up to five badges to a\n"
     "        Valdar clock, as \"From PC To Clock\" in the transfer window does. --verify reads "
     "the\n"
     "        clock's list back and compares it, pigeon by pigeon (exit 1 when it differs). More\n"
     "        than 999 pigeons are announced wrongly (the count has three digits): that is asked\n"
     "        first (--yes or --no answers) and the clock's list is always checked afterwards.\n"},
    {"receive", Receive,
     "  receive (--fancier ID | --new) [--yes|--no]\n"
     "        Reads the Valdar clock's fancier into that fancier (or a new one) and replaces his\n"
     "        pigeons by the clock's, once its list has come in full. --yes or --no answers every\n"
     "        question: whether his pigeons are replaced, and whether the clock's pigeons that\n"
     "        cannot be stored (named first) are left out while the others are stored.\n"},
    {"send-language", SendLanguage,
     "  send-language\n"
     "        Sends the clock texts (table language) to a Fleety clock, as Update Fleety does.\n"},
    {"generate-strings", GenerateStrings,
     "  generate-strings FILE [--field NAME]\n"
     "        Writes the clock texts (of the field spaans, or NAME) as the text table file of the\n"
     "        clock's firmware into FILE (in a folder that exists), as the string generator "
     "does.\n"},
    {"history", History,
     "  history --fancier ID\n"
     "        Lists the earlier pigeon lists kept for the fancier, newest first.\n"},
    {"restore", Restore,
     "  restore --fancier ID [--generation N]\n"
     "        Puts back an earlier list (the newest, or generation N of history); the stored list\n"
     "        is kept in turn.\n"},
    {"export-list", Exchange,
     "  export-list --fancier ID FILE\n"
     "        Writes the fancier's stored pigeon list as a spreadsheet file (CSV, UTF-8).\n"},
    {"import-list", Exchange,
     "  import-list --fancier ID FILE [--yes|--no] [--empty] [--ansi]\n"
     "        Replaces the fancier's stored list by the file's (the list it replaces is kept, as\n"
     "        for a save). Every line is checked first; one refused line and nothing is stored.\n"
     "        A file without a pigeon is refused, unless --empty asks for an empty list. Files\n"
     "        are read as UTF-8 or UTF-16; --ansi reads one saved as ANSI (Windows-1252).\n"},
    {"export-fanciers", Exchange,
     "  export-fanciers FILE\n"
     "        Writes the fancier list as a spreadsheet file.\n"},
    {"import-fanciers", Exchange,
     "  import-fanciers FILE [--ansi]\n"
     "        Adds the file's fanciers (licences not stored yet); one refused line and none is "
     "added.\n"},
    {"texts", Texts,
     "  texts load en|nl|fr|de [--overwrite]\n"
     "        Shows the screen texts in English, Dutch, French or German from now on. Texts the\n"
     "        club changed itself stay unless --overwrite is given.\n"},
    {"import", ImportAccess,
     "  import FILE.mdb\n"
     "        Fills the database (a new one, without fanciers) from the Access file of the older\n"
     "        program: every table it knows; what the file lacks is said. All or nothing.\n"},
    {"backup", BackupDatabase,
     "  backup FILE\n"
     "        Copies the whole database (SQLite) into FILE, also while other PCs work on it.\n"},
    {"backups", ListBackups,
     "  backups\n"
     "        Lists the automatic copies made before every download that replaces lists, every\n"
     "        Valdar receive and every restore (the newest ten), newest first.\n"},
    {"restore", Restore,
     "  restore FILE\n"
     "        Puts the whole database back as a copy holds it (backup FILE or an automatic one);\n"
     "        the database as it stood is copied first.\n"},
};

// Joins the introduction, the help of every command entry and the closing text into one string for
// --help.
QString helpText()
{
    QString text = QString::fromUtf8(kIntro) + QStringLiteral("Commands:\n");
    for (const Command& c : kCommands)
        text += QString::fromUtf8(c.help);
    return text + QString::fromUtf8(kOutro);
}

// Searches the table from the top and returns the first entry with that name, or nullptr when no
// entry matches.
const Command* find(const QString& name)
{
    for (const Command& c : kCommands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// Qt's own chatter (runtime folders, platform plugins) stays out of the tool's output.
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Drops every Qt message except fatal ones, unless PLOMAR_DEBUG is set. The messages that pass
    // go to standard error with a newline each.
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("PLOMAR_DEBUG"))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char* argv[])
{
    // Installed before QGuiApplication is built, so messages from starting the application are
    // filtered as well.
    qInstallMessageHandler(quietQt);
    // A platform that the user has already set is kept, and offscreen is only the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the printout needs fonts, not a screen
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("PLOMAR"));
    // mid(1) drops the program path, so the first entry in rest is an option or the command name.
    Arguments args{QGuiApplication::arguments().mid(1)};
    // --help and --version are answered before any database is opened, so they work even where
    // none can be reached.
    if (args.flag(QStringLiteral("--help")) || args.flag(QStringLiteral("-h"))) {
        std::printf("%s", qPrintable(helpText()));
        return Done;
    }
    if (args.flag(QStringLiteral("--version"))) {
        std::printf("plomar-cli %s\n", PLOMAR_VERSION);
        return Done;
    }
    bool bad = false;
    const QString database = args.value(QStringLiteral("--database"), &bad);
    // Refused when --database was given in a bad form, or when no command name is left after the
    // options.
    if (bad || args.rest.isEmpty())
        return usage(QStringLiteral("a command is needed"));
    // takeFirst() removes the command name, so the handler's rest holds only its own arguments.
    const QString name = args.rest.takeFirst();
    const Command* command = find(name);
    if (!command)
        return usage(QStringLiteral("unknown command %1").arg(name));

    Database clubDb;
    // Without --database, the default database location is derived from the folder of the
    // executable.
    const Status started = StartPlomar(
        database.isNull() ? DefaultDatabasePath(QCoreApplication::applicationDirPath()) : database,
        &clubDb);
    if (!started) {
        line(started.message);
        return Failed;
    }
    // The screen texts object lives on main's stack for the whole run, and it is installed before
    // any handler can show a text.
    ScreenTexts texts(clubDb);
    ScreenTexts::Install(&texts);
    Run run(clubDb, name);
    // The port and the clock type come from the database settings. The clock commands can override
    // them with their own options, as the help text says.
    const SettingsRow settings = ReadSettings(run.db);
    run.port = ClockLink::PortOfSettings(settings);
    run.settingsClock = settings.protocol;
    // 0 installs no preset answer, so questions are asked on the terminal. Commands that take
    // --yes or --no install their own answer later.
    run.InstallAnswers(0);
    // Ctrl-C acts as Cancel: the running conversation sees it at its next polling point.
    Run::CatchInterrupts();
    return command->run(run, args);
}
