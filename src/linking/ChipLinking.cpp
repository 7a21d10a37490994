#include "ChipLinking.h"

#include "Events.h"
#include "MessageBox.h"
#include "ModOmnira.h"
#include "ModPLOMAR.h"
#include "PigeonGrid.h"
#include "Translate.h"

using namespace ModOmnira;

namespace ChipLinking {

namespace {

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
bool readChip(PigeonGrid& grid, int row)
{
    grid.PaintRow(row, true);
    BuildChipRead();
    const std::int16_t result = Exchange(WaitChip);
    grid.PaintRow(row, false);
    return result == 0 && ReplyStatus() == 0;
}

} // namespace

bool AntennaAccepted()
{
    BuildAntennaStatus();
    const std::int16_t result = Exchange(WaitAntenna);
    return ReplyBuffer[0] == 0x33 && result == 0 && ReplyStatus() == 0;
}

void TakeChipCode()
{
    QString code;
    for (int i = 7; i <= 11; ++i)
        code += QStringLiteral("%1").arg(ReplyBuffer[size_t(i)], 2, 16, QLatin1Char('0')).toUpper();
    ModPLOMAR::CurrentBand = code;
}

bool CheckChipInList(const PigeonGrid& grid)
{
    const QString chip = ModPLOMAR::CurrentBand.left(8);
    for (int i = 1; i < grid.Rows(); ++i) {
        if (grid.cell(i, PigeonGrid::ElBand) == chip) {
            warn(Translate(39) + QLatin1Char(' ') + chip + Translate(65) + QLatin1Char(' '), rowTitle(i));
            return true;
        }
    }
    return false;
}

void SingleBand(PigeonGrid& grid)
{
    const int r = grid.Row();
    grid.PaintRow(r, true);
    if (grid.cell(r, PigeonGrid::Band).isEmpty()) {
        warn(Translate(62), QStringLiteral("Reading El. band # %1").arg(r));
        grid.PaintRow(r, false);
        return;
    }
    if (!AntennaAccepted()) {
        warn(Translate(59), rowTitle(r));
        grid.PaintRow(r, false);
        return;
    }
    if (!grid.cell(r, PigeonGrid::ElBand).isEmpty() && !AskYesNo(Translate(63) + QStringLiteral(" ?"), rowTitle(r))) {
        grid.PaintRow(r, false);
        return;
    }
    ModPLOMAR::Cancelled = false;
    bool accepted = false;
    do {
        if (ModPLOMAR::Cancelled)
            return;
        accepted = readChip(grid, r);
        DoEvents();
    } while (!accepted);
    if (ModPLOMAR::Cancelled)
        return;
    Beep();
    TakeChipCode();
    if (CheckChipInList(grid)) {
        warn(Translate(39) + QLatin1Char(' ') + Translate(65), rowTitle(r));
        return;
    }
    grid.setCell(r, PigeonGrid::ElBand, ModPLOMAR::CurrentBand.left(8));
}

void MultipleBands(PigeonGrid& grid)
{
    if (grid.Row() < 1) {
        warn(Translate(62), Translate(58));
        return;
    }
    if (!AntennaAccepted()) {
        warn(Translate(59), rowTitle(grid.Row()));
        return;
    }
    ModPLOMAR::LastBand = QStringLiteral("00000000");
    ModPLOMAR::CurrentBand = QStringLiteral("00000000");
    const int rows = grid.Rows();
    for (int r = 1; r < rows; ++r) {
        if (grid.cell(r, PigeonGrid::Band).isEmpty())
            return;
        if (grid.cell(r, PigeonGrid::ElBand).size() != 8) {
            ModPLOMAR::Cancelled = false;
            grid.SetCurrent(r, grid.Col());
            for (;;) {
                if (readChip(grid, r)) {
                    Beep();
                    TakeChipCode();
                }
                if (ModPLOMAR::CurrentBand == ModPLOMAR::LastBand) {
                    DoEvents();
                    if (ModPLOMAR::Cancelled)
                        return;
                    continue;
                }
                if (CheckChipInList(grid))
                    return;
                grid.setCell(r, PigeonGrid::ElBand, ModPLOMAR::CurrentBand.left(8));
                break;
            }
        }
        ModPLOMAR::LastBand = ModPLOMAR::CurrentBand;
    }
}

} // namespace ChipLinking
