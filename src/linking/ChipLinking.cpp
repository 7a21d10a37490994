/*
 * Reads pigeon chips through the clock's antenna into the El. band column of the pigeon grid, for
 * one row or down the whole list. Each run first checks the antenna with AntennaAccepted, then
 * repeats readChip until an answer arrives. TakeChipCode turns the reply into a ten-digit code,
 * and CheckChipInList refuses it when its first 8 digits already stand in a row; otherwise those 8
 * digits go into the row. The loops poll link.Stopping() and run DoEvents, so a stop ends them.
 * ended then frees the port and sets the status line from the LinkResult.
 */
#include "linking/ChipLinking.h"

#include "linking/ClockLink.h"
#include "linking/ClockTransfer.h"
#include "linking/PigeonGrid.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/junior/Junior.h"
#include "shell/PigeonValues.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

namespace ChipLinking
{

namespace
{

QString rowTitle(int row)
{
    return Translate(58) + QString::number(row);
}

void warn(const QString& text, const QString& title)
{
    MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, title);
}

// One chip read exchange; the grid shows the row yellow while the antenna is asked. Only
// an answer that arrived counts: a failed exchange leaves a zero-filled reply, which must
// not pass for the chip 0000000000.
bool readChip(ClockLink& link, PigeonGrid& grid, int row)
{
    grid.PaintRow(row, true);
    link.BuildChipRead();
    const std::int16_t result = link.Exchange(WaitChip);
    grid.PaintRow(row, false);
    // The exchange result and the reply status must both be zero. Either one nonzero makes the
    // caller ask again.
    return result == 0 && link.ReplyStatus() == 0;
}

QString pigeonOf(const PigeonGrid& grid, int row)
{
    return QStringLiteral("row %1 (%2-%3-%4)")
        .arg(row)
        .arg(grid.cell(row, PigeonGrid::Country), grid.cell(row, PigeonGrid::Year),
             grid.cell(row, PigeonGrid::Band));
}

void holdChip(ClockView& view, const PigeonGrid& grid, int row)
{
    view.SetWaitStatus(
        QStringLiteral("Hold the chip of %1 at the antenna.").arg(pigeonOf(grid, row)));
}

// The status line once a run has ended: nothing is stored before Update Database.
void ended(ClockView& view, const LinkResult& result)
{
    junior::CloseAll(); // the port is free for other programs once the run is over
    if (result.linked > 0)
        view.SetStatus(Counted(result.linked, QStringLiteral("chip"), QStringLiteral("chips")) +
                       QStringLiteral(" linked; Update Database stores the list."));
    else if (result.cancelled)
        view.SetStatus(QStringLiteral("Reading stopped; no chip was linked."));
    else
        view.SetStatus(QString());
}

} // namespace

bool AntennaAccepted(ClockLink& link)
{
    link.BuildAntennaStatus();
    const std::int16_t result = link.Exchange(WaitAntenna);
    // All three must hold: a reply with result 0 and status 0 but another first byte still counts
    // as a refusal.
    return link.ReplyBuffer[0] == 0x33 && result == 0 && link.ReplyStatus() == 0;
}

QString TakeChipCode(const ClockLink& link)
{
    QString code;
    // Each of bytes 7 to 11 becomes two upper-case hex digits with a leading zero. For example,
    // bytes 0x0A 0x1B 0x00 0x2C 0x3D give "0A1B002C3D".
    for (int i = 7; i <= 11; ++i)
        code += QStringLiteral("%1")
                    .arg(link.ReplyBuffer[size_t(i)], 2, 16, QLatin1Char('0'))
                    .toUpper();
    return code;
}

bool CheckChipInList(const PigeonGrid& grid, const QString& code)
{
    // Only the first 8 of the ten digits are compared, and only those 8 are ever stored in a row.
    const QString chip = code.left(8);
    // Row 0 is never searched. The search stops at the first row whose El. band matches by
    // Chip::Same, and that row's title heads the warning.
    for (int i = 1; i < grid.Rows(); ++i) {
        if (Chip::Same(grid.cell(i, PigeonGrid::ElBand), chip)) {
            warn(Translate(39) + QLatin1Char(' ') + chip + Translate(65) + QLatin1Char(' '),
                 rowTitle(i));
            return true;
        }
    }
    return false;
}

LinkResult SingleBand(ClockLink& link, PigeonGrid& grid, ClockView& view)
{
    LinkResult result;
    // The current row stays painted for the whole run and is unpainted on each early return.
    const int r = grid.Row();
    grid.PaintRow(r, true);
    if (grid.cell(r, PigeonGrid::Band).isEmpty()) {
        // This is set although the antenna was never asked, because this ending is not an antenna
        // refusal; its own message has just been shown.
        result.antennaAnswered = true;
        warn(QStringLiteral(
                 "Row %1 has no federation band yet: type the band before its chip is read.")
                 .arg(r),
             Translate(58) + QString::number(r));
        grid.PaintRow(r, false);
        return result;
    }
    if (!AntennaAccepted(link)) {
        warn(Translate(59), rowTitle(r));
        grid.PaintRow(r, false);
        return result;
    }
    result.antennaAnswered = true;
    // A row that already has an El. band is read again only after Yes.
    if (!grid.cell(r, PigeonGrid::ElBand).isEmpty() &&
        !AskYesNo(Translate(63) + QStringLiteral(" ?"), rowTitle(r))) {
        grid.PaintRow(r, false);
        return result;
    }
    holdChip(view, grid, r);
    bool accepted = false;
    // Stopping is checked before each read, so a stop ends the loop without another exchange. The
    // loop has no count limit and no timeout.
    do {
        if (link.Stopping())
            break;
        accepted = readChip(link, grid, r);
        DoEvents();
    } while (!accepted);
    // Stopping is tested again here, not accepted, because a stop leaves the loop by break with
    // accepted still false.
    if (link.Stopping()) {
        result.cancelled = true;
        ended(view, result);
        return result;
    }
    Beep();
    const QString code = TakeChipCode(link);
    // A duplicate leaves the row unchanged and linked at 0. CheckChipInList has already shown its
    // warning, and this second one names the row that was not written.
    if (CheckChipInList(grid, code)) {
        warn(QStringLiteral("The chip was not written to row %1.").arg(r), rowTitle(r));
        ended(view, result);
        return result;
    }
    grid.setCell(r, PigeonGrid::ElBand, code.left(8));
    result.linked = 1;
    ended(view, result);
    return result;
}

LinkResult MultipleBands(ClockLink& link, PigeonGrid& grid, ClockView& view)
{
    LinkResult result;
    // Rows start at 1, so a current row below 1 means no pigeon row is selected.
    if (grid.Row() < 1) {
        warn(QStringLiteral("There is no pigeon row to read."), Translate(58));
        return result;
    }
    if (!AntennaAccepted(link)) {
        warn(Translate(59), rowTitle(grid.Row()));
        return result;
    }
    result.antennaAnswered = true;
    // The chip read last and the one before it: the same chip twice is the previous pigeon's.
    QString lastCode = QStringLiteral("00000000");
    QString code = QStringLiteral("00000000");
    const int rows = grid.Rows();
    bool asked = false;
    for (int r = 1; r < rows; ++r) {
        // The list ends at the first row without a federation band; rows after it are never read.
        if (grid.cell(r, PigeonGrid::Band).isEmpty())
            break;
        // A row counts as linked only when its El. band has exactly 8 characters. A row with any
        // other length is read again, without a question.
        if (grid.cell(r, PigeonGrid::ElBand).size() != 8) {
            asked = true;
            // The wanted row becomes the current one, so the grid shows which pigeon to hold.
            grid.SetCurrent(r, grid.Col());
            holdChip(view, grid, r);
            for (;;) {
                // code equals lastCode at the start of every row. A failed read leaves code
                // unchanged, so it still matches and the loop goes round again; only a new chip
                // moves the run on.
                if (readChip(link, grid, r)) {
                    Beep();
                    code = TakeChipCode(link);
                    if (code == lastCode)
                        view.SetWaitStatus(
                            QStringLiteral("That was the chip of the previous pigeon again. "
                                           "Hold the chip of %1 at the antenna.")
                                .arg(pigeonOf(grid, r)));
                }
                // A repeat of the previous chip is ignored. This is the only place where the inner
                // loop polls for a stop.
                if (code == lastCode) {
                    DoEvents();
                    if (link.Stopping()) {
                        result.cancelled = true;
                        ended(view, result);
                        return result;
                    }
                    continue;
                }
                // A chip that already stands in another row ends the whole run, and the rows
                // linked before it are kept.
                if (CheckChipInList(grid, code)) {
                    ended(view, result);
                    return result;
                }
                grid.setCell(r, PigeonGrid::ElBand, code.left(8));
                ++result.linked;
                break;
            }
        }
        // lastCode is updated after every row that was reached, whether it was linked or skipped.
        lastCode = code;
    }
    // asked stays false when every row up to the first one without a band already had its
    // 8-character El. band. This ending sets its own status line instead of calling ended.
    if (!asked) {
        view.SetStatus(QStringLiteral(
            "No chip to read: every pigeon with a federation band has its El. band."));
        return result;
    }
    ended(view, result);
    return result;
}

} // namespace ChipLinking
