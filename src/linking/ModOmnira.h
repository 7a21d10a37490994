#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

// The command packets of the clock and the antenna, the shared send and reply buffers, and
// the exchange through the driver.
namespace ModOmnira
{

using Byte = std::uint8_t;

inline std::array<Byte, 257> CommandBuffer{};
inline std::array<Byte, 129> ReplyBuffer{};
inline std::array<Byte, 129> RecordData{};

// Driver wait values, in milliseconds.
enum Wait : std::int32_t {
    RetryInterval = 200, // least time between two attempts after one that was not accepted
    WaitShort = 100,     // status, finish, antenna open and close
    WaitAntenna = 500,   // antenna status
    WaitPigeon = 1000,   // each uploaded pigeon record
    WaitDownload = 2000, // every download request
    WaitChip = 5000,     // chip read
    WaitLong = 10000,    // the uploaded fancier record and the marker record
};

// Each builder re-creates CommandBuffer zero-filled and returns the packet length.
std::int16_t BuildStatusRequest();
std::int16_t BuildFinishRequest();
std::int16_t BuildSelectCommand(Byte value);
std::int16_t BuildOwnerRequest();
std::int16_t BuildFancierRequest(Byte index);
std::int16_t BuildFancierUpload();
void BuildPigeonRequest(Byte high, Byte low, Byte length);
void BuildPigeonUpload(Byte high, Byte low, Byte length);
std::int16_t BuildPigeonBlockRequest(Byte high, Byte low, const QString& first,
                                     const QString& second);
std::int16_t BuildLanguageCommand();
std::int16_t BuildAntennaOpen();
std::int16_t BuildAntennaClose();
std::int16_t BuildAntennaStatus();
std::int16_t BuildChipRead();

void ClearCommand();
void ClearReply();
void ClearRecordData();

// A 16-bit record number as the packets carry it.
inline Byte HighByte(int number)
{
    return Byte((number / 256) & 0xFF);
}
inline Byte LowByte(int number)
{
    return Byte(number % 256);
}

// The port and direct flag of the settings: port ComPortIndex + 1; direct 1 without the
// club antenna, 0 with it.
Byte PortNumber();
Byte DirectFlag();

// One attempt: re-creates ReplyBuffer and hands CommandBuffer to the driver. The driver's
// wait ends early when Cancelled turns true meanwhile. After an attempt that was not
// accepted (no answer, a damaged or busy one) the next one waits until RetryInterval has
// passed since it began, so a busy or silent clock is asked a few times a second. A port
// that cannot be opened or hangs up is reported once and sets Cancelled, so that every
// loop ends instead of asking forever.
std::int16_t CallDriver(Byte direct, std::int32_t wait);
// The same with the direct flag of the settings.
std::int16_t Exchange(std::int32_t wait);
// The caller found the last answer unusable (no data where data was asked for): the next
// attempt is paced as after a busy one.
void AskAgain();

inline Byte ReplyStatus()
{
    return ReplyBuffer[4];
}
inline Byte ReplyLength()
{
    return ReplyBuffer[3];
}
// The characters of reply bytes from to to (within the buffer).
QString ReplyChars(int from, int to);
// The text of a status reply: bytes 5 to N + 4.
QString ReplyText();

// Sends the packet in CommandBuffer again and again until the clock accepts it (status 0
// with result 0), letting events run after every attempt. Before the next attempt refused
// may end the loop (it sees the driver's result and the reply).
enum class Outcome { Accepted, Cancelled, Refused };
Outcome ExchangeUntilAccepted(std::int32_t wait,
                              const std::function<bool(std::int16_t result)>& refused = {});

// Asks for the clock's status until it answers ready, or until Cancelled.
void WaitForClock();

} // namespace ModOmnira
