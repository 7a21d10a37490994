// plomar-cli: the clock conversations and the list printout of PLOMAR without a window, on
// the very procedures the windows call.
#include "AccessImport.h"
#include "Backups.h"
#include "ChipLinking.h"
#include "ClockTransfer.h"
#include "DefaultTexts.h"
#include "Fanciers.h"
#include "FilePlace.h"
#include "General.h"
#include "GuardedAccessFile.h"
#include "LanguageUpload.h"
#include "ListExchange.h"
#include "ListHistory.h"
#include "MessageBox.h"
#include "ModOmnira.h"
#include "ModPLOMAR.h"
#include "PigeonGrid.h"
#include "PigeonList.h"
#include "PrintPreview.h"
#include "Printer.h"
#include "ScreenLanguages.h"
#include "Settings.h"
#include "Startup.h"
#include "TextTableFile.h"
#include "Translate.h"
#include "ValdarTransfer.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace
{

enum Exit { Done = 0, Failed = 1, Usage = 2, TimedOut = 3, Interrupted = 130 };

volatile std::sig_atomic_t g_interrupted = 0;
bool g_timedOut = false; // the conversation's --timeout has run out
int g_limit = 0;         // its seconds
void onInterrupt(int)
{
    g_interrupted = 1;
}

const char* const kHelp = R"(Usage: plomar-cli [--database LOCATION] COMMAND [OPTIONS]

The clock conversations and the pigeon list of PLOMAR, without a window.

Commands:
  clock-status
        Asks the clock until it is ready and prints its status text.
  upload --fancier ID [--clock omnira|fleety|little-valdor|valdar] [--option 1|2|3] [--verify]
        Sends the fancier and his stored pigeons to the clock (as Update Clock does).
        --verify (Omnira and Fleety) reads the fancier's list back from the clock and
        compares it, pigeon by pigeon (exit 1 when it differs).
  download --clock omnira|fleety [--yes|--no]
        Reads the fancier(s) and pigeons from the clock (as Read Clock does). --yes or --no
        answers the questions whether stored pigeons are to be replaced and whether the
        clock's pigeons that cannot be stored (named first) are left out while the others
        are stored; without either they are asked on the terminal.
  print-list --fancier ID --pdf FILE
        Prints the fancier's stored pigeon list into a PDF file.
  link --fancier ID [--single ROW] [--drop-unlinked] [--yes|--no]
        Reads chips at the antenna down the stored list (or for one row) and saves the list
        when a chip was linked. --yes or --no answers whether a row's chip is to be replaced. Pigeons still without a chip stay stored, unless
        --drop-unlinked is given (the clock only takes linked pigeons).
  send --fancier ID [--combine ID] [--verify] [--yes|--no]
        Sends the fancier (or the combine) with his pigeons and up to five badges to a
        Valdar clock, as "From PC To Clock" in the transfer window does. --verify reads the
        clock's list back and compares it, pigeon by pigeon (exit 1 when it differs). More
        than 999 pigeons are announced wrongly (the count has three digits): that is asked
        first (--yes or --no answers) and the clock's list is always checked afterwards.
  receive (--fancier ID | --new) [--yes|--no]
        Reads the Valdar clock's fancier into that fancier (or a new one) and replaces his
        pigeons by the clock's, once its list has come in full. --yes or --no answers every
        question: whether his pigeons are replaced, and whether the clock's pigeons that
        cannot be stored (named first) are left out while the others are stored.
  send-language
        Sends the clock texts (table language) to a Fleety clock, as Update Fleety does.
  generate-strings FILE [--field NAME]
        Writes the clock texts (of the field spaans, or NAME) as the text table file of the
        clock's firmware into FILE (in a folder that exists), as the string generator does.
  history --fancier ID
        Lists the earlier pigeon lists kept for the fancier, newest first.
  restore --fancier ID [--generation N]
        Puts back an earlier list (the newest, or generation N of history); the stored list
        is kept in turn.
  export-list --fancier ID FILE
        Writes the fancier's stored pigeon list as a spreadsheet file (CSV, UTF-8).
  import-list --fancier ID FILE [--yes|--no] [--empty] [--ansi]
        Replaces the fancier's stored list by the file's (the list it replaces is kept, as
        for a save). Every line is checked first; one refused line and nothing is stored.
        A file without a pigeon is refused, unless --empty asks for an empty list. Files
        are read as UTF-8 or UTF-16; --ansi reads one saved as ANSI (Windows-1252).
  export-fanciers FILE
        Writes the fancier list as a spreadsheet file.
  import-fanciers FILE [--ansi]
        Adds the file's fanciers (licences not stored yet); one refused line and none is added.
  texts load en|nl|fr|de [--overwrite]
        Shows the screen texts in English, Dutch, French or German from now on. Texts the
        club changed itself stay unless --overwrite is given.
  import FILE.mdb
        Fills the database (a new one, without fanciers) from the Access file of the older
        program: every table it knows; what the file lacks is said. All or nothing.
  backup FILE
        Copies the whole database (SQLite) into FILE, also while other PCs work on it.
  backups
        Lists the automatic copies made before every download that replaces lists, every
        Valdar receive and every restore (the newest ten), newest first.
  restore FILE
        Puts the whole database back as a copy holds it (backup FILE or an automatic one);
        the database as it stood is copied first.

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

struct Arguments {
    QStringList rest;

    bool flag(const QString& name) { return rest.removeAll(name) > 0; }
    // The value after an option; missing is an empty string, absent a null one.
    QString value(const QString& name, bool* bad)
    {
        const int at = int(rest.indexOf(name));
        if (at < 0)
            return {};
        if (at + 1 >= rest.size()) {
            *bad = true;
            return QStringLiteral("");
        }
        const QString v = rest.at(at + 1);
        rest.remove(at, 2);
        return v;
    }
};

void line(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

int usage(const QString& why)
{
    line(QStringLiteral("plomar-cli: ") + why);
    line(QStringLiteral("Try plomar-cli --help."));
    return Usage;
}

// Status lines on standard error, each once.
struct TerminalView : ClockView {
    QString last;
    void SetStatus(const QString& text) override
    {
        const QString shown = text.trimmed();
        if (shown.isEmpty() || shown == last)
            return;
        last = shown;
        line(shown);
    }
};

// Messages to standard error; questions answered by --yes/--no, the terminal, or refused.
void installAnswers(int preset, bool* refusedQuestion)
{
    MessageBoxes::setHandler([preset, refusedQuestion](const MsgRequest& request) {
        const QString text = request.title.trimmed().isEmpty()
                                 ? request.prompt
                                 : request.title.trimmed() + QStringLiteral(": ") + request.prompt;
        if (request.buttons != MsgButtons::YesNo) {
            line(text);
            return MsgAnswer::Ok;
        }
        if (preset != 0) {
            line(text + (preset > 0 ? QStringLiteral(" yes") : QStringLiteral(" no")));
            return preset > 0 ? MsgAnswer::Yes : MsgAnswer::No;
        }
        if (!isatty(STDIN_FILENO)) {
            line(text);
            line(QStringLiteral("No terminal to answer on: the answer is No. Give --yes or --no."));
            *refusedQuestion = true;
            return MsgAnswer::No;
        }
        std::fprintf(stderr, "%s [y/N] ", qPrintable(text));
        std::fflush(stderr);
        char answer[16] = {};
        if (!std::fgets(answer, sizeof answer, stdin))
            return MsgAnswer::No;
        return answer[0] == 'y' || answer[0] == 'Y' ? MsgAnswer::Yes : MsgAnswer::No;
    });
}

int clockType(const QString& name)
{
    const QString n = name.toLower();
    const QStringList names = {QStringLiteral("omnira"), QStringLiteral("fleety"),
                               QStringLiteral("little-valdor"), QStringLiteral("valdar")};
    return int(names.indexOf(n));
}

bool applyPort(Arguments& args, bool* bad)
{
    const QString port = args.value(QStringLiteral("--port"), bad);
    if (args.flag(QStringLiteral("--club-antenna")))
        ModPLOMAR::ClubAntenna = true;
    if (port.isNull())
        return true;
    if (port.size() == 4 && port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) &&
        port.at(3) >= QLatin1Char('1') && port.at(3) <= QLatin1Char('4')) {
        ModPLOMAR::ComPortIndex = std::int16_t(port.at(3).digitValue() - 1);
        return true;
    }
    if (port.isEmpty())
        return false;
    // A device: COM1 is pointed at it for this run.
    ModPLOMAR::ComPortIndex = 0;
    qputenv("PLOMAR_COM1", port.toLocal8Bit());
    return true;
}

// A whole number typed as digits only, from min to max; anything else is a usage error.
bool numberIn(const QString& text, qint64 min, qint64 max, int* value)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    }
    const qint64 n = text.toLongLong();
    if (n < min || n > max)
        return false;
    *value = int(n);
    return true;
}

// The value of a numeric option (absent: fallback); out of range sets bad and names it.
int numberOption(Arguments& args, const QString& name, qint64 min, qint64 max, int fallback,
                 bool* bad, QString* why)
{
    const QString text = args.value(name, bad);
    if (text.isNull())
        return fallback;
    int value = fallback;
    if (!numberIn(text, min, max, &value)) {
        *bad = true;
        if (why->isEmpty())
            *why = QStringLiteral("%1 takes a whole number from %2 to %3, not \"%4\"")
                       .arg(name)
                       .arg(min)
                       .arg(max)
                       .arg(text);
    }
    return value;
}

int fancierId(Arguments& args, bool* bad, QString* why = nullptr)
{
    QString ignored;
    if (args.rest.indexOf(QStringLiteral("--fancier")) < 0)
        *bad = true;
    return numberOption(args, QStringLiteral("--fancier"), 1, std::numeric_limits<int>::max(), 0,
                        bad, why ? why : &ignored);
}

// --timeout SECONDS, or the command's default: the conversation stops (as with Cancel) when
// it runs out. The command's checks of Cancelled see it through the watch in main().
bool startDeadline(Arguments& args, int defaultSeconds, QString* why)
{
    bool bad = false;
    g_limit = numberOption(args, QStringLiteral("--timeout"), 1, 86400, defaultSeconds, &bad, why);
    if (bad) {
        if (why->isEmpty())
            *why = QStringLiteral("--timeout takes a number of seconds, 1 to 86400");
        return false;
    }
    static QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] {
        g_timedOut = true;
        ModPLOMAR::Cancelled = true;
    });
    deadline.start(g_limit * 1000);
    return true;
}

bool stopped()
{
    return g_interrupted || g_timedOut;
}

int endOf(bool done)
{
    if (g_interrupted)
        return Interrupted;
    if (g_timedOut && !done) {
        line(QStringLiteral("The clock did not finish within %1 s: stopped.").arg(g_limit));
        return TimedOut;
    }
    return done ? Done : Failed;
}

int clockStatus(Arguments& args)
{
    bool bad = false;
    if (!applyPort(args, &bad) || bad)
        return usage(QStringLiteral("--port needs COM1 to COM4 or a device"));
    QString why;
    if (!startDeadline(args, 10, &why))
        return usage(why);
    if (!args.rest.isEmpty())
        return usage(QStringLiteral("clock-status takes --port, --club-antenna and --timeout"));
    // Through the club antenna box the clock is reached only while the box is open.
    if (ModPLOMAR::ClubAntenna) {
        ModOmnira::BuildAntennaOpen();
        ModOmnira::CallDriver(0, ModOmnira::WaitShort);
    }
    ModOmnira::WaitForClock();
    const QString status = ModOmnira::ReplyText();
    const bool ready = !ModPLOMAR::Cancelled;
    if (ModPLOMAR::ClubAntenna) {
        ModOmnira::BuildAntennaClose();
        ModOmnira::CallDriver(0, ModOmnira::WaitShort);
    }
    if (g_interrupted)
        return Interrupted;
    if (!ready) {
        if (g_timedOut) {
            line(QStringLiteral("The clock did not answer ready within %1 s.").arg(g_limit));
            return TimedOut;
        }
        return Failed;
    }
    std::printf("%s\n", qPrintable(status));
    return Done;
}

int upload(Arguments& args)
{
    bool bad = false;
    QString why;
    const int id = fancierId(args, &bad, &why);
    const QString clock = args.value(QStringLiteral("--clock"), &bad);
    const int choice = numberOption(args, QStringLiteral("--option"), 1, 3, 1, &bad, &why);
    const bool verify = args.flag(QStringLiteral("--verify"));
    if (!why.isEmpty() || !startDeadline(args, 300, &why))
        return usage(why);
    if (!applyPort(args, &bad) || bad || !args.rest.isEmpty())
        return usage(QStringLiteral("upload takes --fancier ID, --clock, --option, --verify, "
                                    "--timeout, --port, --club-antenna"));
    const int type = clock.isNull() ? ModPLOMAR::ClockProtocol : clockType(clock);
    if (type < 0)
        return usage(QStringLiteral("--clock is omnira, fleety, little-valdor or valdar"));
    if (verify && type != ModPLOMAR::Omnira && type != ModPLOMAR::Fleety)
        return usage(QStringLiteral("--verify reads the list of an Omnira or Fleety clock back"));
    if (!LoadFancier(ModPLOMAR::ClubDb, id)) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    TerminalView view;
    UploadSettings settings;
    settings.fancierId = id;
    settings.fleety = type == ModPLOMAR::Fleety;
    settings.option = choice - 1;
    const bool sent = UpdateClock(settings, view);
    if (!sent || !verify)
        return endOf(sent);
    QStringList differences;
    if (!CheckUploadedList(type, id, view, &differences))
        return endOf(false);
    for (const QString& d : differences)
        line(d);
    return endOf(differences.isEmpty());
}

int download(Arguments& args, bool* refusedQuestion)
{
    bool bad = false;
    const QString clock = args.value(QStringLiteral("--clock"), &bad);
    const bool yes = args.flag(QStringLiteral("--yes"));
    const bool no = args.flag(QStringLiteral("--no"));
    QString why;
    if (!startDeadline(args, 300, &why))
        return usage(why);
    if (!applyPort(args, &bad) || bad || !args.rest.isEmpty() || (yes && no))
        return usage(QStringLiteral(
            "download takes --clock, one of --yes and --no, --timeout, --port, --club-antenna"));
    const int type = clock.isNull() ? ModPLOMAR::ClockProtocol : clockType(clock);
    if (type != ModPLOMAR::Omnira && type != ModPLOMAR::Fleety)
        return usage(
            QStringLiteral("only the Omnira and Fleety clocks can be read: --clock omnira|fleety"));
    installAnswers(yes ? 1 : no ? -1 : 0, refusedQuestion);
    TerminalView view;
    const bool done = ReadClock(type, view);
    if (done)
        line(QStringLiteral("Read fancier %1.").arg(ModPLOMAR::SelectedFancierId));
    return *refusedQuestion ? Failed : endOf(done);
}

int printList(Arguments& args)
{
    bool bad = false;
    const int id = fancierId(args, &bad);
    const QString pdf = args.value(QStringLiteral("--pdf"), &bad);
    if (bad || pdf.isEmpty() || !args.rest.isEmpty())
        return usage(QStringLiteral("print-list takes --fancier ID and --pdf FILE"));
    const QStringList header = FancierHeaderLines(ModPLOMAR::ClubDb, id);
    if (header.isEmpty()) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    PigeonGrid grid;
    const Status loaded = LoadPigeonList(ModPLOMAR::ClubDb, id, grid);
    if (!loaded) {
        line(QStringLiteral("The pigeons of fancier %1 cannot be read: %2")
                 .arg(id)
                 .arg(loaded.message));
        return Failed;
    }
    const Status place = FilePlace::Check(pdf, &ModPLOMAR::ClubDb);
    if (!place) {
        line(place.message);
        return Failed;
    }
    const bool written = PrintToPdf(pdf, [&](QPrinter* device) {
        Printer printer(device);
        PrintPigeonList(printer, header, grid);
    });
    if (!written) {
        line(QStringLiteral("The file %1 could not be written.").arg(pdf));
        return Failed;
    }
    line(QStringLiteral("%1 pigeons printed into %2.").arg(qMax(0, grid.Rows() - 2)).arg(pdf));
    return Done;
}

int link(Arguments& args)
{
    bool bad = false;
    QString why;
    const int id = fancierId(args, &bad, &why);
    const int single = numberOption(args, QStringLiteral("--single"), 1,
                                    std::numeric_limits<int>::max(), 0, &bad, &why);
    const bool dropUnlinked = args.flag(QStringLiteral("--drop-unlinked"));
    const bool yes = args.flag(QStringLiteral("--yes"));
    const bool no = args.flag(QStringLiteral("--no"));
    if (!why.isEmpty() || !startDeadline(args, 3600, &why))
        return usage(why);
    if (!applyPort(args, &bad) || bad || !args.rest.isEmpty() || (yes && no))
        return usage(QStringLiteral(
            "link takes --fancier ID, --single ROW, --drop-unlinked, one of --yes and "
            "--no, --timeout, --port, --club-antenna"));
    bool refusedQuestion = false;
    installAnswers(yes ? 1 : no ? -1 : 0, &refusedQuestion);
    if (FancierHeaderLines(ModPLOMAR::ClubDb, id).isEmpty()) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    ModPLOMAR::SelectedFancierId = id;
    PigeonGrid grid;
    QByteArray loadedState;
    const Status loaded = LoadPigeonList(ModPLOMAR::ClubDb, id, grid, &loadedState);
    if (!loaded) {
        line(QStringLiteral("The pigeons of fancier %1 cannot be read: %2")
                 .arg(id)
                 .arg(loaded.message));
        return Failed;
    }
    TerminalView view;
    ModPLOMAR::Cancelled = false;
    ChipLinking::LinkResult result;
    if (single > 0) {
        const int row = single;
        // The rows that hold a pigeon (the list ends with an empty row for the next one).
        int pigeons = grid.Rows() - 1;
        while (pigeons > 0 && grid.cell(pigeons, PigeonGrid::Band).isEmpty())
            --pigeons;
        if (pigeons == 0)
            return usage(
                QStringLiteral(
                    "--single needs a row of the list, but the list of fancier %1 is empty")
                    .arg(id));
        if (row > pigeons)
            return usage(QStringLiteral("--single needs a row of the list, 1 to %1").arg(pigeons));
        grid.SetCurrent(row, PigeonGrid::Band);
        result = ChipLinking::SingleBand(grid, view);
    } else {
        result = ChipLinking::MultipleBands(grid, view);
    }
    if (g_interrupted) {
        line(QStringLiteral("Interrupted: nothing was saved."));
        return Interrupted;
    }
    if (g_timedOut) {
        line(QStringLiteral("The --timeout of %1 s ran out: nothing was saved.").arg(g_limit));
        return TimedOut;
    }
    if (result.linked == 0) {
        line(QStringLiteral("No chip was linked: nothing was saved."));
        return result.antennaAnswered && !result.cancelled ? Done : Failed;
    }
    const SaveRule rule = dropUnlinked ? SaveRule::LinkedOnly : SaveRule::KeepUnlinked;
    const int dropped = UnstoredRows(grid, rule);
    const int unlinked = UnstoredRows(grid, SaveRule::LinkedOnly);
    bool changedElsewhere = false;
    const Status saved =
        UpdateDatabase(ModPLOMAR::ClubDb, id, grid, rule, loadedState, &changedElsewhere);
    if (!saved) {
        line(QStringLiteral("The list was not saved: ") + saved.message +
             (changedElsewhere
                  ? QStringLiteral(" Link again to read the chips onto the stored list.")
                  : QString()));
        return Failed;
    }
    int linked = 0;
    for (int r = 1; r < grid.Rows(); ++r)
        linked += grid.cell(r, PigeonGrid::ElBand).size() == 8;
    const auto pigeons = [](int n) {
        return Counted(n, QStringLiteral("pigeon"), QStringLiteral("pigeons"));
    };
    line(QStringLiteral("Saved: %1 linked now; %2 with an electronic band.")
             .arg(Counted(result.linked, QStringLiteral("chip"), QStringLiteral("chips")),
                  pigeons(linked)));
    if (dropUnlinked && unlinked > 0)
        line(QStringLiteral(
                 "%1 without an electronic band left the list (plomar-cli restore --fancier %2 "
                 "puts the previous list back).")
                 .arg(pigeons(unlinked))
                 .arg(id));
    else if (unlinked > dropped)
        line(QStringLiteral(
                 "%1 still without an electronic band stay stored, but the clock only takes "
                 "linked pigeons.")
                 .arg(pigeons(unlinked - dropped)));
    return Done;
}

// The transfer's status lines on standard error; the progress in steps of ten.
struct TerminalTransferView : TransferView {
    QString last;
    int shown = -1;
    void SetStatus(const QString& text) override
    {
        if (text.startsWith(QLatin1String("Pigeon ")) || text == last || text.isEmpty())
            return; // the progress says it
        last = text;
        line(text);
    }
    void SetProgress(int percent) override
    {
        if (percent < 0 || percent / 10 == shown)
            return;
        shown = percent / 10;
        line(QStringLiteral("%1 %").arg(shown * 10));
    }
};

int transferEnd(TransferEnd end)
{
    return end == TransferEnd::Done ? Done : endOf(false);
}

int send(Arguments& args)
{
    bool bad = false;
    QString why;
    const int id = fancierId(args, &bad, &why);
    const int combine = numberOption(args, QStringLiteral("--combine"), 1,
                                     std::numeric_limits<int>::max(), 0, &bad, &why);
    const bool verify = args.flag(QStringLiteral("--verify"));
    const bool yes = args.flag(QStringLiteral("--yes")), no = args.flag(QStringLiteral("--no"));
    if (!why.isEmpty() || !startDeadline(args, 300, &why))
        return usage(why);
    if (!applyPort(args, &bad) || bad || !args.rest.isEmpty() || (yes && no))
        return usage(QStringLiteral("send takes --fancier ID, --combine ID, --timeout SECONDS, "
                                    "--verify, --yes or --no, --port"));
    bool refusedQuestion = false;
    installAnswers(yes ? 1 : no ? -1 : 0, &refusedQuestion);
    TransferForm form(ModPLOMAR::ClubDb, TransferNames::Plomar(),
                      [](int n) { return Translate(n); });
    if (!form.LoadFancierList(id) || form.SelectedFancierId != id) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    SendRequest request;
    request.port = ModPLOMAR::ComPortIndex + 1;
    if (combine > 0) {
        request.combine = true;
        request.combineId = combine;
        bool found = false;
        request.memberNames = form.CombineMembers(request.combineId, &found);
        if (!found) {
            line(QStringLiteral("There is no combine with the id %1.").arg(combine));
            return Failed;
        }
    }
    request.cancelled = stopped;
    TerminalTransferView view;
    int sent = 0;
    TransferEnd end = SendToClock(form, request, view, &sent);
    // A count the clock was told wrongly is always checked.
    if (end == TransferEnd::Done && (verify || size_t(sent) > CountRecordLimit)) {
        ReadBack readBack;
        end = CheckClock(form, request, view, &readBack);
        // The status line said it when the lists agree; the differences come line by line.
        if (end == TransferEnd::Refused && !readBack.same())
            line(readBack.summary());
    }
    return refusedQuestion ? Failed : transferEnd(end);
}

int receive(Arguments& args)
{
    bool bad = false;
    const bool fresh = args.flag(QStringLiteral("--new"));
    QString why;
    const int id = fresh ? 0 : fancierId(args, &bad, &why);
    const bool yes = args.flag(QStringLiteral("--yes"));
    const bool no = args.flag(QStringLiteral("--no"));
    if (!why.isEmpty() || !startDeadline(args, 300, &why))
        return usage(why);
    if (!applyPort(args, &bad) || bad || !args.rest.isEmpty() || (yes && no))
        return usage(QStringLiteral("receive takes --fancier ID or --new, one of --yes and --no, "
                                    "--timeout SECONDS, --port"));
    bool refusedQuestion = false;
    installAnswers(yes ? 1 : no ? -1 : 0, &refusedQuestion);
    TransferForm form(ModPLOMAR::ClubDb, TransferNames::Plomar(),
                      [](int n) { return Translate(n); });
    form.LoadFancierList(id);
    if (fresh) {
        form.New();
    } else if (form.SelectedFancierId != id) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    ReceiveRequest request;
    request.port = ModPLOMAR::ComPortIndex + 1;
    request.boxes = form.FillFancierFields();
    request.cancelled = stopped;
    TerminalTransferView view;
    const TransferEnd end = ReceiveFromClock(form, request, view);
    if (end == TransferEnd::Done)
        line(QStringLiteral("Stored as fancier %1.").arg(form.SelectedFancierId));
    return refusedQuestion ? Failed : transferEnd(end);
}

int history(Arguments& args)
{
    bool bad = false;
    const int id = fancierId(args, &bad);
    if (bad || !args.rest.isEmpty())
        return usage(QStringLiteral("history takes --fancier ID"));
    QString error;
    const QList<ListHistory::SavedList> lists = ListHistory::Lists(ModPLOMAR::ClubDb, id, &error);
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

bool writeFile(const QString& path, const QByteArray& bytes)
{
    const Status written = FilePlace::WriteWhole(path, bytes, &ModPLOMAR::ClubDb);
    if (!written)
        line(written.message);
    return written.ok;
}

bool readFile(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        line(QStringLiteral("%1 cannot be read (%2).").arg(path, file.errorString()));
        return false;
    }
    // A list of 10,000 pigeons is well under a megabyte: a file far bigger is no list.
    if (file.size() > ListExchange::MaxFileBytes) {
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
    for (const QString& r : refused)
        line(r);
    line(QStringLiteral("Nothing was imported: mend the lines above and import again."));
    return Failed;
}

int exchange(const QString& command, Arguments& args)
{
    bool bad = false;
    const bool lists = command.endsWith(QLatin1String("-list"));
    const int id = lists ? fancierId(args, &bad) : 0;
    const bool yes = args.flag(QStringLiteral("--yes")), no = args.flag(QStringLiteral("--no"));
    const bool allowEmpty = args.flag(QStringLiteral("--empty"));
    const Csv::Encoding encoding =
        args.flag(QStringLiteral("--ansi")) ? Csv::Encoding::Ansi : Csv::Encoding::Unicode;
    bool refusedQuestion = false;
    installAnswers(yes ? 1 : no ? -1 : 0, &refusedQuestion);
    if (bad || (yes && no) || args.rest.size() != 1 ||
        args.rest.constFirst().startsWith(QLatin1String("--")))
        return usage(command + (lists ? QStringLiteral(" takes --fancier ID and the file")
                                      : QStringLiteral(" takes the file")));
    const QString path = args.rest.constFirst();
    Database& db = ModPLOMAR::ClubDb;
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
        if (file.isEmpty()) {
            line(error);
            return Failed;
        }
        if (!writeFile(path, file))
            return Failed;
        line(QStringLiteral("Written to %1.").arg(QFileInfo(path).absoluteFilePath()));
        return Done;
    }
    QByteArray file;
    if (!readFile(path, &file))
        return Failed;
    if (!lists) {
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
    const auto checked = ListExchange::CheckPigeonList(db, id, file, allowEmpty, encoding);
    if (!checked.refused.isEmpty())
        return refusedLines(checked.refused);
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

int importAccess(Arguments& args)
{
    if (args.rest.size() != 1 || args.rest.constFirst().startsWith(QLatin1String("--")))
        return usage(QStringLiteral("import takes the Access file"));
    QString error;
    auto access = GuardedAccessFile::open(args.rest.constFirst(), &error);
    if (!access) {
        line(error);
        return Failed;
    }
    line(QStringLiteral("Reading %1 (%2).").arg(args.rest.constFirst(), access->version()));
    AccessImport::Report report;
    const Status imported = AccessImport::Import(
        *access, ModPLOMAR::ClubDb, AccessImport::PlomarTables(), QStringLiteral("fanciers"),
        &report, [](const QString& table, int rows) {
            line(QStringLiteral("%1: %2 rows").arg(table).arg(rows));
        });
    if (!imported) {
        line(imported.message);
        return Failed;
    }
    InvalidateTranslations();
    line(QStringLiteral("Imported into %1:").arg(ModPLOMAR::ClubDb.describe()));
    line(report.summary());
    return Done;
}

int backup(Arguments& args)
{
    if (args.rest.size() != 1 || args.rest.constFirst().startsWith(QLatin1String("--")))
        return usage(QStringLiteral("backup takes the file to write"));
    const Status made = Backups::BackupTo(ModPLOMAR::ClubDb, args.rest.constFirst());
    if (!made) {
        line(made.message);
        return Failed;
    }
    line(QStringLiteral("The database was copied to %1.")
             .arg(QFileInfo(args.rest.constFirst()).absoluteFilePath()));
    return Done;
}

int backups(Arguments& args)
{
    if (!args.rest.isEmpty())
        return usage(QStringLiteral("backups takes no options"));
    const QStringList files = Backups::AutomaticBackupFiles(ModPLOMAR::ClubDb);
    if (files.isEmpty())
        line(QStringLiteral("No automatic copy of this database is kept."));
    for (const QString& f : files)
        std::printf("%s\n", qPrintable(f));
    return Done;
}

// restore FILE: the whole database from a copy.
int restoreDatabase(const QString& file)
{
    const Status restored =
        Backups::RestoreFrom(ModPLOMAR::ClubDb, file, QStringLiteral("fanciers"));
    if (!restored) {
        line(restored.message);
        return Failed;
    }
    line(QStringLiteral("The database was restored from %1; it was copied first as it stood.")
             .arg(file));
    return Done;
}

int restore(Arguments& args)
{
    if (args.rest.size() == 1 && !args.rest.constFirst().startsWith(QLatin1String("--")))
        return restoreDatabase(args.rest.constFirst());
    bool bad = false;
    QString why;
    const int id = fancierId(args, &bad, &why);
    const int wanted = numberOption(args, QStringLiteral("--generation"), 1,
                                    std::numeric_limits<int>::max(), 0, &bad, &why);
    if (!why.isEmpty())
        return usage(why);
    if (bad || !args.rest.isEmpty())
        return usage(QStringLiteral("restore takes --fancier ID and --generation N"));
    const QList<ListHistory::SavedList> lists = ListHistory::Lists(ModPLOMAR::ClubDb, id);
    if (lists.isEmpty()) {
        line(
            QStringLiteral("No earlier list of fancier %1 is kept: nothing was restored.").arg(id));
        return Failed;
    }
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
    const Status restored = ListHistory::Restore(ModPLOMAR::ClubDb, id, generation);
    if (!restored) {
        line(QStringLiteral("The list was not restored; the stored list is unchanged: ") +
             restored.message);
        return Failed;
    }
    const int pigeons =
        ModPLOMAR::ClubDb
            .scalar(QStringLiteral("SELECT count(*) FROM pigeons WHERE fancier = ?"), {id})
            .toInt();
    line(QStringLiteral("Restored list %1: fancier %2 has %3 again; the list it replaced is kept.")
             .arg(generation)
             .arg(id)
             .arg(Counted(pigeons, QStringLiteral("pigeon"), QStringLiteral("pigeons"))));
    return Done;
}

// texts load CODE [--overwrite]
int texts(Arguments& args)
{
    const bool overwrite = args.flag(QStringLiteral("--overwrite"));
    if (args.rest.size() != 2 || args.rest.at(0) != QLatin1String("load"))
        return usage(QStringLiteral("texts load takes a language: %1")
                         .arg(ScreenLanguages::Codes().join(QLatin1Char('|'))));
    const QString code = args.rest.at(1);
    if (!ScreenLanguages::Codes().contains(code))
        return usage(QStringLiteral("texts load takes one of %1, not \"%2\"")
                         .arg(ScreenLanguages::Codes().join(QStringLiteral(", ")), code));
    ScreenLanguages::LoadReport report;
    const Status loaded = ScreenLanguages::Load(ModPLOMAR::ClubDb, ScreenLanguages::Program::Plomar,
                                                DefaultScreenTexts(), code, overwrite, &report);
    if (!loaded) {
        line(QStringLiteral("The screen texts were not changed: ") + loaded.message);
        return Failed;
    }
    line(QStringLiteral("Screen texts in %1: %2")
             .arg(ScreenLanguages::Name(code), report.summary()));
    return Done;
}

} // namespace

// Qt's own chatter (runtime folders, platform plugins) stays out of the tool's output.
struct TerminalLanguageView : LanguageView {
    void SetProgress(const QString& text) override
    {
        if (!text.trimmed().isEmpty())
            line(text);
    }
};

int sendLanguage(Arguments& args)
{
    bool bad = false;
    QString why;
    if (!startDeadline(args, 300, &why))
        return usage(why);
    if (!applyPort(args, &bad) || bad || !args.rest.isEmpty())
        return usage(
            QStringLiteral("send-language takes --timeout SECONDS, --port and --club-antenna"));
    TerminalLanguageView view;
    const LanguageEnd end = UploadLanguage(ModPLOMAR::ClubDb, view);
    return endOf(end == LanguageEnd::Sent);
}

int generateStrings(Arguments& args)
{
    bool bad = false;
    const QString field = args.value(QStringLiteral("--field"), &bad);
    if (bad || args.rest.size() != 1 || args.rest.constFirst().startsWith(QLatin1String("--")))
        return usage(QStringLiteral("generate-strings takes the file to write and --field NAME"));
    const QString path = args.rest.constFirst();
    const Status written = TextTableFile::GenerateTextTable(
        ModPLOMAR::ClubDb, field.isNull() ? QStringLiteral("spaans") : field, path);
    if (!written) {
        line(written.message);
        return Failed;
    }
    line(
        QStringLiteral("The text table was written to %1").arg(QFileInfo(path).absoluteFilePath()));
    return Done;
}

void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("PLOMAR_DEBUG"))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char* argv[])
{
    qInstallMessageHandler(quietQt);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the printout needs fonts, not a screen
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PLOMAR"));
    Arguments args{QApplication::arguments().mid(1)};
    if (args.flag(QStringLiteral("--help")) || args.flag(QStringLiteral("-h"))) {
        std::printf("%s", kHelp);
        return Done;
    }
    if (args.flag(QStringLiteral("--version"))) {
        std::printf("plomar-cli %s\n", PLOMAR_VERSION);
        return Done;
    }
    bool bad = false;
    const QString database = args.value(QStringLiteral("--database"), &bad);
    if (bad || args.rest.isEmpty())
        return usage(QStringLiteral("a command is needed"));
    const QString command = args.rest.takeFirst();
    const QStringList commands = {QStringLiteral("clock-status"),
                                  QStringLiteral("upload"),
                                  QStringLiteral("download"),
                                  QStringLiteral("print-list"),
                                  QStringLiteral("link"),
                                  QStringLiteral("history"),
                                  QStringLiteral("restore"),
                                  QStringLiteral("send"),
                                  QStringLiteral("receive"),
                                  QStringLiteral("send-language"),
                                  QStringLiteral("generate-strings"),
                                  QStringLiteral("backup"),
                                  QStringLiteral("backups"),
                                  QStringLiteral("export-list"),
                                  QStringLiteral("import-list"),
                                  QStringLiteral("export-fanciers"),
                                  QStringLiteral("import-fanciers"),
                                  QStringLiteral("import"),
                                  QStringLiteral("texts")};
    if (!commands.contains(command))
        return usage(QStringLiteral("unknown command %1").arg(command));

    const Status started = StartPlomar(
        database.isNull() ? DefaultDatabasePath(QCoreApplication::applicationDirPath()) : database);
    if (!started) {
        line(started.message);
        return Failed;
    }
    bool refusedQuestion = false;
    installAnswers(0, &refusedQuestion);

    // Ctrl-C acts as Cancel: the running conversation sees it at its next polling point.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (g_interrupted || g_timedOut)
            ModPLOMAR::Cancelled = true;
    });
    watch.start(10);

    if (command == QLatin1String("clock-status"))
        return clockStatus(args);
    if (command == QLatin1String("upload"))
        return upload(args);
    if (command == QLatin1String("download"))
        return download(args, &refusedQuestion);
    if (command == QLatin1String("print-list"))
        return printList(args);
    if (command == QLatin1String("history"))
        return history(args);
    if (command == QLatin1String("restore"))
        return restore(args);
    if (command == QLatin1String("send"))
        return send(args);
    if (command == QLatin1String("receive"))
        return receive(args);
    if (command == QLatin1String("import"))
        return importAccess(args);
    if (command == QLatin1String("texts"))
        return texts(args);
    if (command.startsWith(QLatin1String("export-")) ||
        command.startsWith(QLatin1String("import-")))
        return exchange(command, args);
    if (command == QLatin1String("backup"))
        return backup(args);
    if (command == QLatin1String("backups"))
        return backups(args);
    if (command == QLatin1String("send-language"))
        return sendLanguage(args);
    if (command == QLatin1String("generate-strings"))
        return generateStrings(args);
    return link(args);
}
