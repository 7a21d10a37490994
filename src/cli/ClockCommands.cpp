// The clock commands of plomar-cli: the conversations with the Omnira, Fleety and Valdar
// clocks and the antenna, on the very procedures the windows call.
#include "cli/Cli.h"

#include "language/LanguageUpload.h"
#include "linking/ChipLinking.h"
#include "linking/ClockTransfer.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "records/Fanciers.h"
#include "shell/Settings.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"
#include "transfer/ValdarTransfer.h"

#include <cstdio>
#include <limits>

namespace Cli
{

namespace
{

// Status lines on standard error, each once.
struct TerminalView : ClockView {
    // The last line written, trimmed, so a status the conversation repeats is shown once.
    QString last;
    void SetStatus(const QString& text) override
    {
        const QString shown = text.trimmed();
        // Blank texts and repeats are dropped.
        if (shown.isEmpty() || shown == last)
            return;
        last = shown;
        line(shown);
    }
    int fancierShown = 0; // the fancier a download stored
    // Kept so Download can say which fancier the clock's data was stored as.
    void ShowFancier(int fancierId) override { fancierShown = fancierId; }
};

// The transfer's status lines on standard error; the progress in steps of ten.
struct TerminalTransferView : TransferView {
    QString last;
    // The tens of the last percentage printed; -1, so the first progress is printed even when it
    // is 0 %.
    int shown = -1;
    void SetStatus(const QString& text) override
    {
        // Per-pigeon status lines are left out; the percentage lines stand for them.
        if (text.startsWith(QLatin1String("Pigeon ")) || text == last || text.isEmpty())
            return; // the progress says it
        last = text;
        line(text);
    }
    void SetProgress(int percent) override
    {
        // Printed once per ten percent, e.g. 37 prints "30 %" and a 39 after it prints nothing;
        // negative values are ignored.
        if (percent < 0 || percent / 10 == shown)
            return;
        shown = percent / 10;
        line(QStringLiteral("%1 %").arg(shown * 10));
    }
};

int transferEnd(const Run& run, TransferEnd end)
{
    // Any end other than Done becomes Interrupted, TimedOut or Failed by the rules of
    // EndOf(false).
    return end == TransferEnd::Done ? Done : run.EndOf(false);
}

// Language upload progress on standard error, with blank lines dropped.
struct TerminalLanguageView : LanguageView {
    void SetProgress(const QString& text) override
    {
        if (!text.trimmed().isEmpty())
            line(text);
    }
};

} // namespace

// Reports whether the clock answers ready, with 10 s as the default deadline; the status text is
// the one thing written to standard output.
int ClockStatus(Run& run, Arguments& args)
{
    bool bad = false;
    // The port comes first, then the deadline, and only then the leftover check, since each step
    // removes its options from rest.
    if (!run.ApplyPort(args, &bad) || bad)
        return usage(QStringLiteral("--port needs COM1 to COM4 or a device"));
    QString why;
    if (!run.StartDeadline(args, 10, &why))
        return usage(why);
    if (!args.rest.isEmpty())
        return usage(QStringLiteral("clock-status takes --port, --club-antenna and --timeout"));
    // Through the club antenna box the clock is reached only while the box is open.
    ClockLink link = run.Link();
    // The antenna box is opened before the wait and closed after it, whatever the outcome.
    if (link.ClubAntenna()) {
        link.BuildAntennaOpen();
        link.CallDriver(0, WaitShort);
    }
    link.WaitForClock();
    const QString status = link.ReplyText();
    // A stop during the wait means the clock did not answer ready.
    const bool ready = !link.Stopping();
    if (link.ClubAntenna()) {
        link.BuildAntennaClose();
        link.CallDriver(0, WaitShort);
    }
    // An interrupt is reported even when the clock had answered.
    if (run.Interrupted())
        return Interrupted;
    if (!ready) {
        if (run.TimedOut()) {
            line(QStringLiteral("The clock did not answer ready within %1 s.").arg(run.Limit()));
            return TimedOut;
        }
        return Failed;
    }
    std::printf("%s\n", qPrintable(status));
    return Done;
}

// Sends the fancier's pigeon list to the clock with UpdateClock and, with --verify, reads the list
// back and prints each difference.
int Upload(Run& run, Arguments& args)
{
    bool bad = false;
    QString why;
    const int id = fancierId(args, &bad, &why);
    const QString clock = args.value(QStringLiteral("--clock"), &bad);
    const int choice = numberOption(args, QStringLiteral("--option"), 1, 3, 1, &bad, &why);
    const bool verify = args.flag(QStringLiteral("--verify"));
    // The deadline starts only when no numeric option was rejected, so why holds the first such
    // error; a missing --fancier only sets bad and is caught with the other usage errors below.
    if (!why.isEmpty() || !run.StartDeadline(args, 300, &why))
        return usage(why);
    if (!run.ApplyPort(args, &bad) || bad || !args.rest.isEmpty())
        return usage(QStringLiteral("upload takes --fancier ID, --clock, --option, --verify, "
                                    "--timeout, --port, --club-antenna"));
    // Without --clock, the clock type of the settings is used.
    const int type = clock.isNull() ? run.settingsClock : clockType(clock);
    if (type < 0)
        return usage(QStringLiteral("--clock is omnira, fleety, little-valdor or valdar"));
    if (verify && type != ClockType::Omnira && type != ClockType::Fleety)
        return usage(QStringLiteral("--verify reads the list of an Omnira or Fleety clock back"));
    if (!LoadFancier(run.db, id)) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    TerminalView view;
    UploadSettings settings;
    settings.fancierId = id;
    settings.fleety = type == ClockType::Fleety;
    // --option 1 to 3 becomes option 0 to 2.
    settings.option = choice - 1;
    ClockLink link = run.Link();
    const bool sent = UpdateClock(run.db, link, settings, view);
    if (!sent || !verify)
        return run.EndOf(sent);
    QStringList differences;
    // The check runs on a fresh link on the same port.
    ClockLink check = run.Link();
    if (!CheckUploadedList(run.db, check, settings.fleety, id, view, &differences))
        return run.EndOf(false);
    for (const QString& d : differences)
        line(d);
    // Done only when the list read back matches; each difference was already printed.
    return run.EndOf(differences.isEmpty());
}

// Reads an Omnira or Fleety clock into the database, answering its questions from --yes, --no or
// the terminal.
int Download(Run& run, Arguments& args)
{
    bool bad = false;
    const QString clock = args.value(QStringLiteral("--clock"), &bad);
    const bool yes = args.flag(QStringLiteral("--yes"));
    const bool no = args.flag(QStringLiteral("--no"));
    QString why;
    if (!run.StartDeadline(args, 300, &why))
        return usage(why);
    if (!run.ApplyPort(args, &bad) || bad || !args.rest.isEmpty() || (yes && no))
        return usage(QStringLiteral(
            "download takes --clock, one of --yes and --no, --timeout, --port, --club-antenna"));
    const int type = clock.isNull() ? run.settingsClock : clockType(clock);
    if (type != ClockType::Omnira && type != ClockType::Fleety)
        return usage(
            QStringLiteral("only the Omnira and Fleety clocks can be read: --clock omnira|fleety"));
    // 1 answers every question yes, -1 answers no, and 0 asks on the terminal.
    run.InstallAnswers(yes ? 1 : no ? -1 : 0);
    TerminalView view;
    ClockLink link = run.Link();
    const bool done = type == ClockType::Omnira ? ReadOmniraClock(run.db, link, view)
                                                : ReadFleetyClock(run.db, link, view);
    if (done)
        line(QStringLiteral("Read fancier %1.").arg(view.fancierShown));
    // A question refused for want of a terminal fails the command, even when the read went
    // through.
    return run.refusedQuestion ? Failed : run.EndOf(done);
}

// Links chips to a fancier's pigeon list through the antenna, one row with --single or the whole
// list, then stores the list.
int Link(Run& run, Arguments& args)
{
    bool bad = false;
    QString why;
    const int id = fancierId(args, &bad, &why);
    // --single defaults to 0, which means the whole list.
    const int single = numberOption(args, QStringLiteral("--single"), 1,
                                    std::numeric_limits<int>::max(), 0, &bad, &why);
    const bool dropUnlinked = args.flag(QStringLiteral("--drop-unlinked"));
    const bool yes = args.flag(QStringLiteral("--yes"));
    const bool no = args.flag(QStringLiteral("--no"));
    if (!why.isEmpty() || !run.StartDeadline(args, 3600, &why))
        return usage(why);
    if (!run.ApplyPort(args, &bad) || bad || !args.rest.isEmpty() || (yes && no))
        return usage(QStringLiteral(
            "link takes --fancier ID, --single ROW, --drop-unlinked, one of --yes and "
            "--no, --timeout, --port, --club-antenna"));
    run.InstallAnswers(yes ? 1 : no ? -1 : 0);
    // A fancier without header lines counts as unknown.
    if (FancierHeaderLines(run.db, id).isEmpty()) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    PigeonGrid grid;
    grid.setFancierShown(true);
    QByteArray loadedState;
    // loadedState is taken along with the list and handed back on saving, so UpdateDatabase can
    // set changedElsewhere.
    const Status loaded = LoadPigeonList(run.db, id, grid, &loadedState);
    if (!loaded) {
        line(QStringLiteral("The pigeons of fancier %1 cannot be read: %2")
                 .arg(id)
                 .arg(loaded.message));
        return Failed;
    }
    TerminalView view;
    ClockLink antenna = run.Link();
    ChipLinking::LinkResult result;
    if (single > 0) {
        const int row = single;
        // The rows that hold a pigeon (the list ends with an empty row for the next one).
        int pigeons = grid.Rows() - 1;
        // Trailing rows without a band are not counted, e.g. with 6 grid rows whose rows 4 and 5
        // have no band, only rows 1 to 3 are offered.
        while (pigeons > 0 && grid.cell(pigeons, PigeonGrid::Band).isEmpty())
            --pigeons;
        if (pigeons == 0)
            return usage(
                QStringLiteral(
                    "--single needs a row of the list, but the list of fancier %1 is empty")
                    .arg(id));
        if (row > pigeons)
            return usage(QStringLiteral("--single needs a row of the list, 1 to %1").arg(pigeons));
        // The chosen row becomes current on its band column, and SingleBand links that row.
        grid.SetCurrent(row, PigeonGrid::Band);
        result = ChipLinking::SingleBand(antenna, grid, view);
    } else {
        result = ChipLinking::MultipleBands(antenna, grid, view);
    }
    // A stop leaves the database untouched, since saving comes only after these checks.
    if (run.Interrupted()) {
        line(QStringLiteral("Interrupted: nothing was saved."));
        return Interrupted;
    }
    if (run.TimedOut()) {
        line(QStringLiteral("The --timeout of %1 s ran out: nothing was saved.").arg(run.Limit()));
        return TimedOut;
    }
    if (result.linked == 0) {
        line(QStringLiteral("No chip was linked: nothing was saved."));
        // Linking no chip is still Done when the antenna answered and nobody cancelled.
        return result.antennaAnswered && !result.cancelled ? Done : Failed;
    }
    const SaveRule rule = dropUnlinked ? SaveRule::LinkedOnly : SaveRule::KeepUnlinked;
    // dropped counts the rows the chosen rule leaves out and unlinked the rows LinkedOnly would
    // leave out, so unlinked - dropped are unlinked rows that KeepUnlinked keeps.
    const int dropped = UnstoredRows(grid, rule);
    const int unlinked = UnstoredRows(grid, SaveRule::LinkedOnly);
    bool changedElsewhere = false;
    const Status saved = UpdateDatabase(run.db, id, grid, rule, loadedState, &changedElsewhere);
    if (!saved) {
        line(QStringLiteral("The list was not saved: ") + saved.message +
             (changedElsewhere
                  ? QStringLiteral(" Link again to read the chips onto the stored list.")
                  : QString()));
        return Failed;
    }
    int linked = 0;
    // Counted on the saved grid: every row whose electronic band has eight characters, older links
    // included.
    for (int r = 1; r < grid.Rows(); ++r)
        linked += grid.cell(r, PigeonGrid::ElBand).size() == 8;
    const auto pigeons = [](int n) {
        return Counted(n, QStringLiteral("pigeon"), QStringLiteral("pigeons"));
    };
    line(QStringLiteral("Saved: %1 linked now; %2 with an electronic band.")
             .arg(Counted(result.linked, QStringLiteral("chip"), QStringLiteral("chips")),
                  pigeons(linked)));
    // With --drop-unlinked the rows without an electronic band left the list; otherwise the ones
    // that stay are counted.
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

// Sends a fancier's list to a Valdar clock through TransferForm and SendToClock, optionally as a
// combine.
int Send(Run& run, Arguments& args)
{
    bool bad = false;
    QString why;
    const int id = fancierId(args, &bad, &why);
    const int combine = numberOption(args, QStringLiteral("--combine"), 1,
                                     std::numeric_limits<int>::max(), 0, &bad, &why);
    const bool verify = args.flag(QStringLiteral("--verify"));
    const bool yes = args.flag(QStringLiteral("--yes")), no = args.flag(QStringLiteral("--no"));
    if (!why.isEmpty() || !run.StartDeadline(args, 300, &why))
        return usage(why);
    if (!run.ApplyPort(args, &bad) || bad || !args.rest.isEmpty() || (yes && no))
        return usage(QStringLiteral("send takes --fancier ID, --combine ID, --timeout SECONDS, "
                                    "--verify, --yes or --no, --port"));
    run.InstallAnswers(yes ? 1 : no ? -1 : 0);
    TransferForm form(run.db, TransferNames::Plomar(), [](int n) { return Translate(n); });
    // A failed load and a load that selected another fancier both mean the id was not found.
    if (!form.LoadFancierList(id) || form.SelectedFancierId != id) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    SendRequest request;
    request.port = run.port.number;
    request.device = run.port.device;
    // For a combine, the member names are looked up first, and an unknown id fails before any
    // transfer.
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
    // The transfer is given Stopped as its cancel check, so Ctrl-C and --timeout end it like
    // Cancel.
    request.cancelled = [&run] { return run.Stopped(); };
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
    return run.refusedQuestion ? Failed : transferEnd(run, end);
}

// Reads a fancier and its list from a Valdar clock into the database, onto an existing fancier or,
// with --new, a new one.
int Receive(Run& run, Arguments& args)
{
    bool bad = false;
    const bool fresh = args.flag(QStringLiteral("--new"));
    QString why;
    // With --new no --fancier is read, so id stays 0 and any --fancier left in rest is a usage
    // error.
    const int id = fresh ? 0 : fancierId(args, &bad, &why);
    const bool yes = args.flag(QStringLiteral("--yes"));
    const bool no = args.flag(QStringLiteral("--no"));
    if (!why.isEmpty() || !run.StartDeadline(args, 300, &why))
        return usage(why);
    if (!run.ApplyPort(args, &bad) || bad || !args.rest.isEmpty() || (yes && no))
        return usage(QStringLiteral("receive takes --fancier ID or --new, one of --yes and --no, "
                                    "--timeout SECONDS, --port"));
    run.InstallAnswers(yes ? 1 : no ? -1 : 0);
    TransferForm form(run.db, TransferNames::Plomar(), [](int n) { return Translate(n); });
    // The list is loaded first, and with --new, New() then sets the form up for a new fancier.
    form.LoadFancierList(id);
    if (fresh) {
        form.New();
    } else if (form.SelectedFancierId != id) {
        line(QStringLiteral("There is no fancier with the id %1.").arg(id));
        return Failed;
    }
    ReceiveRequest request;
    request.port = run.port.number;
    request.device = run.port.device;
    // The form's fancier fields go along with the request.
    request.boxes = form.FillFancierFields();
    request.cancelled = [&run] { return run.Stopped(); };
    TerminalTransferView view;
    const TransferEnd end = ReceiveFromClock(form, request, view);
    if (end == TransferEnd::Done)
        line(QStringLiteral("Stored as fancier %1.").arg(form.SelectedFancierId));
    return run.refusedQuestion ? Failed : transferEnd(run, end);
}

// Sends the language texts to the clock, with a default deadline of 300 s.
int SendLanguage(Run& run, Arguments& args)
{
    bool bad = false;
    QString why;
    if (!run.StartDeadline(args, 300, &why))
        return usage(why);
    if (!run.ApplyPort(args, &bad) || bad || !args.rest.isEmpty())
        return usage(
            QStringLiteral("send-language takes --timeout SECONDS, --port and --club-antenna"));
    TerminalLanguageView view;
    ClockLink link = run.Link();
    const LanguageEnd end = UploadLanguage(run.db, link, view);
    // Only LanguageEnd::Sent counts as done.
    return run.EndOf(end == LanguageEnd::Sent);
}

} // namespace Cli
