#pragma once

#include <QString>
#include <cstdint>

#include "Database.h"

// The program-wide state of PLOMAR, set up at start-up and read by every window.
namespace ModPLOMAR
{

inline QString DatabasePath;
inline Database ClubDb;

inline std::int32_t SelectedFancierId = 0;
inline QString LastFedBand = QStringLiteral("0000000000");
inline QString LastBand = QStringLiteral("0000000000");
inline QString CurrentBand = LastBand;

struct TwoBytes {
    std::uint8_t low = 32;
    std::uint8_t high = 1;
};
inline TwoBytes LanguageParameter;

// From the settings row.
inline std::int16_t ComPortIndex = 0; // the serial port is ComPortIndex + 1
inline std::int16_t ClockProtocol = 0;
inline bool ClubAntenna = false;

// Dialogs and long operations.
inline bool Cancelled = false;
inline std::int16_t SearchMode = 0;
inline QString InputText;

// The clock types, in the order of their numbers.
enum Protocol : std::int16_t { Omnira = 0, Fleety = 1, LittleValdor = 2, Valdar = 3 };

// Sets the values every run starts with (the database and the settings apart).
void ResetRunState();

} // namespace ModPLOMAR
