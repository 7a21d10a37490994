#pragma once

#include <QString>

class ClockLink;
class ClockView;
class PigeonGrid;

// Reading chips at the antenna into the pigeon grid. Both runs end by a chip read, a
// refusal with its message, or a stop of the link seen at a polling point; they never time
// out.
namespace ChipLinking
{

// The antenna answered the status request: 33 in byte 0, result 0, status 0.
bool AntennaAccepted(ClockLink& link);

// How a reading run ended. The status line tells which chip to hold while it runs and what
// was linked when it ends.
struct LinkResult {
    int linked = 0;               // rows that got an El. band
    bool antennaAnswered = false; // false: refused (its message was shown)
    bool cancelled = false;
};

// One chip for the current row.
LinkResult SingleBand(ClockLink& link, PigeonGrid& grid, ClockView& view);
// Chips down the list from row 1, skipping linked rows, until the first row without a
// federation band.
LinkResult MultipleBands(ClockLink& link, PigeonGrid& grid, ClockView& view);

// True, with its message, when the first 8 digits of the chip code stand in a row.
bool CheckChipInList(const PigeonGrid& grid, const QString& code);

// The chip code of the antenna's reply: bytes 7 to 11 as ten hexadecimal digits.
QString TakeChipCode(const ClockLink& link);

} // namespace ChipLinking
