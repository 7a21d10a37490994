/*
 * Reads pigeon chips at an antenna over a serial link and stores them on the rows of a fancier's
 * pigeon list, either for one row or down every unlinked row in turn. Each read has two steps:
 * AskAntenna drops any stale input, shows the antenna label, sends the request and starts a timer.
 * CollectAntennaBadge then waits for the answer within what is left of the time limit, checks it
 * and hides the label again. Before a chip is stored it is checked against the other rows of the
 * list in memory and against other fanciers' pigeons in the database. Status lines, the row shown,
 * the linked count and warnings all go to the AntennaView and message boxes, and each outcome
 * comes back as an AntennaEnd.
 */
#include "korvane/AntennaLinking.h"

#include "platform/MessageBox.h"
#include "platform/junior/AnsiText.h"
#include "shell/PigeonLists.h"
#include "shell/PigeonValues.h"
#include "shell/ValueText.h"

#include <QSqlQuery>

namespace
{
const QString kTitle = QStringLiteral("Valdor");
constexpr char kEsc = 27;

// A row counts as linked when its trimmed chip cell holds more than seven characters. An
// eight-character code is linked, while an empty cell or one of spaces is not.
bool Linked(const PigeonModel& pigeons, int row)
{
    return pigeons.cell(row, PigeonModel::ElBand).trimmed().size() > 7;
}

// Joins the trimmed country, year and band with hyphens. The result is used in every status line
// and in the holder text.
QString PigeonName(const PigeonModel& pigeons, int row)
{
    return pigeons.cell(row, PigeonModel::Country).trimmed() + QLatin1Char('-') +
           pigeons.cell(row, PigeonModel::Year).trimmed() + QLatin1Char('-') +
           pigeons.cell(row, PigeonModel::Band).trimmed();
}

void Warn(const QString& text)
{
    MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, kTitle);
}

// Used when the link is lost during a read, as opposed to a port that could not be opened at all.
void PortGone(int port)
{
    MsgBox(PortGoneText(port), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
}

// When opening fails, the port's error is shown in a message box. The caller then ends with
// PortFailed.
bool OpenPort(ValdarLink& link, int port)
{
    QString error;
    if (link.Open(port, &error))
        return true;
    MsgBox(PortUnusableText(port, error), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
    return false;
}

// Korvane's words around a chip that was not stored, and whose pigeon has it.
QString InUse(const TransferForm& form, const QString& code, const QString& holder)
{
    // Screen texts 39 and 40 go around the code. The holder is only added when one is known:
    // IsBadgeFree can refuse a chip even when no holder name was found, for example when the
    // look-up fails.
    return form.text(39) + QLatin1Char(' ') + code + QLatin1Char(' ') + form.text(40) +
           (holder.isEmpty() ? QString() : QStringLiteral("\n\n(pigeon %1)").arg(holder));
}

// Where else the chip is: on another row of this fancier's list, or on another fancier's
// pigeon. Empty when it is free.
QString HolderOf(TransferForm& form, const PigeonModel& pigeons, int row, const QString& code)
{
    // The list in memory is checked first, so rows that have not been saved yet still count. The
    // row being linked is skipped, so reading the same chip again for its own row is not a clash.
    for (int r = 0; r < pigeons.pigeons(); ++r) {
        if (r != row && Chip::Same(pigeons.cell(r, PigeonModel::ElBand), code))
            return QStringLiteral("%1 of this fancier").arg(PigeonName(pigeons, r));
    }
    // The database is searched with the selected fancier left out, because that fancier's pigeons
    // were already checked in memory above.
    return PigeonLists::ChipHolder(form.db(), form.names().lists(), code, form.SelectedFancierId);
}
} // namespace

// Returns whether the request could be sent. The timer starts before the send, so the time limit
// counts from the moment of asking.
bool AskAntenna(ValdarLink& link, AntennaView& view, QElapsedTimer* asked)
{
    view.ShowAntennaLabel(true);
    link.Discard(); // an answer that came too late belongs to no one
    asked->start();
    return link.Send(QByteArray(1, kEsc) + char(3));
}

// Resets its outputs first. It then waits only for what is left of limitMs: with a limit of 5000
// ms and 1200 ms already used, it waits at most 3800 ms, and never less than 0. The code comes
// back empty after a timeout, a cancel, a hang-up or a damaged answer. Only a damaged answer sets
// damaged, and only a HungUp wait sets hungUp.
QString CollectAntennaBadge(ValdarLink& link, const QElapsedTimer& asked,
                            const std::function<bool()>& cancelled, AntennaView& view, int limitMs,
                            bool* hungUp, QString* damaged)
{
    if (hungUp)
        *hungUp = false;
    if (damaged)
        damaged->clear();
    QString code;
    const int left = int(qMax<qint64>(0, limitMs - asked.elapsed()));
    const ValdarLink::Wait wait = link.WaitForReply(12, cancelled, left);
    if (wait == ValdarLink::Wait::Reply) {
        const QByteArray answer = link.CollectReply();
        // The checksum is the sum of the first twelve bytes modulo 256, compared with the byte at
        // index 12. Bytes that add up to 700 must be followed by 188. The first eight bytes hold
        // the chip text.
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += static_cast<unsigned char>(answer.at(i));
        const QString read = AnsiText::Decode(answer.left(8));
        if (static_cast<unsigned char>(answer.at(12)) != sum % 256) {
            if (damaged)
                *damaged = QStringLiteral("the antenna's answer came with a wrong checksum");
        } else if (!Chip::IsChip(read)) {
            if (damaged)
                *damaged = QStringLiteral("the antenna answered \"%1\", which is not a chip")
                               .arg(read.trimmed());
        } else {
            code = Chip::Normalised(read);
        }
    } else if (wait == ValdarLink::Wait::HungUp && hungUp) {
        *hungUp = true;
    }
    // The label is hidden on every path, whatever the wait returned.
    view.ShowAntennaLabel(false);
    return code;
}

// A request that cannot be sent is reported as a hang-up, with the label hidden again and no
// damage text. Otherwise the answer is collected as usual.
QString ReadAntennaBadge(ValdarLink& link, const std::function<bool()>& cancelled,
                         AntennaView& view, int limitMs, bool* hungUp, QString* damaged)
{
    QElapsedTimer asked;
    if (!AskAntenna(link, view, &asked)) {
        view.ShowAntennaLabel(false);
        if (hungUp)
            *hungUp = true;
        if (damaged)
            damaged->clear();
        return {};
    }
    return CollectAntennaBadge(link, asked, cancelled, view, limitMs, hungUp, damaged);
}

bool IsBadgeFree(Database& db, const TransferNames& names, const QString& code, int exceptFancier)
{
    // Anything that is not chip-shaped is never free.
    if (!Chip::IsChip(code))
        return false;
    // A look-up that fails says "not free": nothing is stored on a guess.
    QString error;
    const QString holder = PigeonLists::ChipHolder(db, names.lists(), code, exceptFancier, &error);
    return holder.isEmpty() && error.isEmpty();
}

// The steps run in order. First the row is checked to be in range. Then the user is asked before
// an existing chip is replaced. The port is opened for this one read and closed right after it.
// Then the answer is judged: hang-up, damaged answer, nothing read, chip in use, and finally the
// store. Each step has its own AntennaEnd.
AntennaEnd LinkOne(TransferForm& form, PigeonModel& pigeons, int row, const AntennaRequest& request,
                   AntennaView& view)
{
    const TransferNames& n = form.names();
    // The antenna buttons are Korvane's: its screen texts 38 to 41.
    if (row < 0 || row >= pigeons.pigeons()) {
        Warn(form.text(41));
        view.ShowLinkedCount();
        return AntennaEnd::NoPigeon;
    }
    view.ShowPigeonRow(row);
    if (Linked(pigeons, row) &&
        !AskYesNo(
            QStringLiteral("Pigeon %1 is linked to chip %2 already. Read another chip for it?")
                .arg(PigeonName(pigeons, row), pigeons.cell(row, PigeonModel::ElBand).trimmed()),
            kTitle)) {
        view.SetStatus(QStringLiteral("Nothing was read."));
        return AntennaEnd::NothingRead;
    }
    ValdarLink link;
    if (!OpenPort(link, request.port))
        return AntennaEnd::PortFailed;
    view.SetStatus(QStringLiteral("Hold pigeon %1 in the antenna.").arg(PigeonName(pigeons, row)));
    bool hungUp = false;
    QString damaged;
    const QString code =
        ReadAntennaBadge(link, request.cancelled, view, request.limitMs, &hungUp, &damaged);
    // The port is closed right after the read, before any of the message boxes below can open.
    link.Close();
    if (hungUp) {
        view.SetStatus(QStringLiteral("Nothing was read."));
        PortGone(request.port);
        return AntennaEnd::PortFailed;
    }
    if (!damaged.isEmpty()) {
        // Something came, but not a chip: the user is told so, not that nothing came.
        view.SetStatus(QStringLiteral("Nothing was stored: %1.").arg(damaged));
        Warn(QStringLiteral(
                 "The chip was not read well: %1. Hold the pigeon in the antenna and read again.")
                 .arg(damaged));
        return AntennaEnd::Damaged;
    }
    // Shorter than eight characters covers the empty code from a timeout or a cancel. The cancel
    // callback tells the two apart for both the status and the AntennaEnd.
    if (code.size() < 8) {
        const bool cancelled = request.cancelled && request.cancelled();
        view.SetStatus(cancelled ? QStringLiteral("Stopped: nothing was read.")
                                 : QStringLiteral("Nothing was read."));
        Warn(form.text(38));
        return cancelled ? AntennaEnd::Cancelled : AntennaEnd::NothingRead;
    }
    const QString holder = HolderOf(form, pigeons, row, code);
    // Both checks are needed. The holder gives a name to show, and IsBadgeFree also refuses a chip
    // when the database look-up failed.
    if (!holder.isEmpty() || !IsBadgeFree(form.db(), n, code, form.SelectedFancierId)) {
        view.SetStatus(QStringLiteral("Chip %1 was not stored.").arg(code));
        Warn(InUse(form, code, holder));
        view.ShowLinkedCount();
        return AntennaEnd::InUse;
    }
    const QString pigeon = PigeonName(pigeons, row);
    if (!pigeons.StoreChip(row, code)) {
        // The grid shows the stored pigeons again and has said why.
        view.SetStatus(QStringLiteral("Chip %1 was not stored.").arg(code));
        view.ShowLinkedCount();
        return AntennaEnd::NotStored;
    }
    view.ShowPigeonRow(row);
    view.ShowLinkedCount();
    view.SetStatus(QStringLiteral("Pigeon %1 is linked to chip %2.").arg(pigeon, code));
    return AntennaEnd::Linked;
}

// Returns a default result, without opening the port, when the list is empty or every pigeon
// already has a chip. The number of unlinked pigeons is counted once at the start, and the
// remaining count is shown as unlinked minus result.linked: 10 unlinked with 3 linked shows "7
// still without a chip".
ContinuousResult LinkContinuously(TransferForm& form, PigeonModel& pigeons,
                                  const AntennaRequest& request, AntennaView& view)
{
    ContinuousResult result;
    if (pigeons.pigeons() == 0)
        return result;
    int unlinked = 0;
    for (int r = 0; r < pigeons.pigeons(); ++r)
        unlinked += Linked(pigeons, r) ? 0 : 1;
    if (unlinked == 0) {
        view.SetStatus(QStringLiteral("Every pigeon of this fancier is linked."));
        view.ShowLinkedCount();
        return result;
    }
    ValdarLink link;
    if (!OpenPort(link, request.port)) {
        result.end = AntennaEnd::PortFailed;
        return result;
    }
    // When the request has no cancel callback, the loop is never cancelled.
    auto cancelled = [&request] { return request.cancelled && request.cancelled(); };
    // Returns pigeons() when no unlinked row is left from the starting row on, which ends the
    // loop.
    auto nextUnlinked = [&pigeons](int from) {
        while (from < pigeons.pigeons() && Linked(pigeons, from))
            ++from;
        return from;
    };
    auto stoppedText = [&] {
        return QStringLiteral("Stopped: %1 linked now; %2 still without a chip.")
            .arg(Counted(result.linked, QStringLiteral("pigeon"), QStringLiteral("pigeons")))
            .arg(unlinked - result.linked);
    };
    // Used for the early ends. It closes the port, hides the label and records the end, and the
    // returned result keeps the count of pigeons linked so far.
    auto stopped = [&](AntennaEnd end) {
        link.Close();
        view.ShowAntennaLabel(false);
        result.end = end;
        view.SetStatus(stoppedText());
        view.ShowLinkedCount();
        return result;
    };
    QElapsedTimer asked;
    bool underWay = false; // the read for pigeon r went out while the last chip was stored
    // r only moves on once a chip is stored. Nothing read, a damaged answer or a chip already in
    // use all ask for the same pigeon again.
    for (int r = nextUnlinked(0); r < pigeons.pigeons() && !cancelled();) {
        if (!underWay) {
            view.ShowPigeonRow(r);
            view.SetStatus(
                QStringLiteral("Hold pigeon %1 in the antenna (%2 still without a chip).")
                    .arg(PigeonName(pigeons, r))
                    .arg(unlinked - result.linked));
        }
        // When a request is already under way, no new one is sent, and the timer still runs from
        // that earlier send.
        bool hungUp = !underWay && !AskAntenna(link, view, &asked);
        QString damaged;
        const QString code = hungUp ? QString()
                                    : CollectAntennaBadge(link, asked, request.cancelled, view,
                                                          request.limitMs, &hungUp, &damaged);
        if (!damaged.isEmpty())
            view.SetStatus(
                QStringLiteral("Not read well (%1): hold pigeon %2 in the antenna again.")
                    .arg(damaged, PigeonName(pigeons, r)));
        underWay = false;
        if (hungUp) {
            PortGone(request.port);
            return stopped(AntennaEnd::PortFailed);
        }
        // Only an eight-character code is taken. An empty code from a timeout falls through, and
        // the same row is asked for again.
        if (code.size() == 8) {
            const QString holder = HolderOf(form, pigeons, r, code);
            if (!holder.isEmpty() ||
                !IsBadgeFree(form.db(), form.names(), code, form.SelectedFancierId)) {
                Warn(InUse(form, code, holder)); // the same pigeon is asked for again
            } else {
                // The next pigeon's read goes out first: the clock answers while this chip is
                // stored.
                const int next = nextUnlinked(r + 1);
                // The next request is sent before StoreChip, so the antenna can answer while this
                // chip is stored. If that send fails, the chip of row r is still stored and
                // counted before the loop stops with PortFailed, so a chip already read is kept.
                if (next < pigeons.pigeons() && !cancelled()) {
                    view.ShowPigeonRow(next);
                    view.SetStatus(
                        QStringLiteral("Hold pigeon %1 in the antenna (%2 still without a chip).")
                            .arg(PigeonName(pigeons, next))
                            .arg(unlinked - result.linked - 1));
                    underWay = AskAntenna(link, view, &asked);
                    if (!underWay) {
                        view.ShowAntennaLabel(false);
                        hungUp = true;
                    }
                }
                if (!pigeons.StoreChip(r, code))
                    return stopped(AntennaEnd::NotStored);
                ++result.linked;
                // When no unlinked row is left, next equals pigeons() and the loop ends. After a
                // cancel, underWay stays false and the loop condition stops it.
                r = next;
                if (hungUp) {
                    PortGone(request.port);
                    return stopped(AntennaEnd::PortFailed);
                }
            }
        }
        view.ShowLinkedCount();
    }
    // The loop ends here either with every row linked or because the user cancelled. The port is
    // closed in both cases.
    link.Close();
    view.ShowAntennaLabel(false); // a read under way when the user cancelled
    if (cancelled()) {
        result.end = AntennaEnd::Cancelled;
        view.SetStatus(stoppedText());
    } else {
        view.SetStatus(
            QStringLiteral("%1 linked now; every pigeon of this fancier has a chip.")
                .arg(Counted(result.linked, QStringLiteral("pigeon"), QStringLiteral("pigeons"))));
    }
    view.ShowLinkedCount();
    return result;
}
