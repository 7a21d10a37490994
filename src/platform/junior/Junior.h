#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>

// The driver that carries command packets to the clock and the antenna and brings their
// replies back (docs/clock-link-framing.md).
namespace junior
{

enum Result : std::int16_t {
    Ok = 0,
    NoAnswer = 1,
    DamagedFrame = 2,
    PortUnavailable = 3,
    BadPacket = 4,
    WriteFailed = 5,
    Interrupted = 6,
};

constexpr int ReplySize = 129;

// How the line's speed times an exchange: one character (start, 8 data, stop bits) takes
// charMicros; a reply whose bytes stop for more than gapMs has stalled.
struct LineTiming {
    qint64 charMicros = 0;
    int gapMs = 0;
};
LineTiming TimingFor(int baud);

// Sends the packet in command (its length follows from byte 3) on port 1-4 and waits up to
// wait milliseconds, counted from when the request has crossed the line, for the answer to
// begin; an answer that has begun is read to its end. It is written into the 129 bytes of
// reply. direct is 1 when the packet goes straight to the clock, 0 through the club
// antenna box. A port that hangs up gives PortUnavailable at once.
// While the call waits, pending events run at least every 20 ms. When interrupted turns
// true during the wait (it was false when the call began) the wait ends with Interrupted;
// the request has been sent all the same. A device named outright is used for the port in
// place of the one its number stands for.
std::int16_t WinOmnira(std::uint8_t port, std::uint8_t direct, std::int32_t wait,
                       const std::uint8_t* command, std::uint8_t* reply,
                       const std::function<bool()>& interrupted = {},
                       const QString& device = QString());

// The reason the last call could not open its port, for a message to the user.
const char* LastPortError();

// Closes the ports the driver keeps open between calls.
void CloseAll();

} // namespace junior
