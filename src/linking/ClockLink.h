#pragma once

#include <QElapsedTimer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

// Driver wait values, in milliseconds.
enum ClockWait : std::int32_t {
    RetryInterval = 200, // least time between two attempts after one that was not accepted
    WaitShort = 100,     // status, finish, antenna open and close
    WaitAntenna = 500,   // antenna status
    WaitPigeon = 1000,   // each uploaded pigeon record
    WaitDownload = 2000, // every download request
    WaitChip = 5000,     // chip read
    WaitLong = 10000,    // the uploaded fancier record and the marker record
};

// One conversation with the clock or the antenna through the driver: the command packets
// and their reply, the record being staged, the pacing of repeated attempts, the port and
// the club antenna box, and why the conversation stopped. Each conversation makes its own;
// nothing of one is seen by the next.
struct SettingsRow;

class ClockLink
{
public:
    using Byte = std::uint8_t;

    // Where the packets go: serial port 1 to 4, and whether they pass the club antenna box.
    struct Port {
        Port(int portNumber = 1, bool throughBox = false, const QString& namedDevice = QString())
            : number(portNumber), clubAntenna(throughBox), device(namedDevice)
        {
        }
        int number;
        bool clubAntenna;
        QString device; // a device named outright for the port (a command line's), or empty
    };

    // Why a conversation ended before its end.
    enum class Stop {
        None,     // it goes on
        ByUser,   // the user asked to stop (the stop check turned true)
        PortGone, // the port could not be opened or hung up; the user was told once
        Refused,  // the clock refused what was sent; the user was told
    };

    // The port and box of the settings row.
    static Port PortOfSettings(const SettingsRow& row);

    // stopAsked is asked during every wait: true ends the conversation as a Cancel.
    explicit ClockLink(Port port, std::function<bool()> stopAsked = {});

    std::array<Byte, 257> CommandBuffer{};
    std::array<Byte, 129> ReplyBuffer{};
    std::array<Byte, 129> RecordData{};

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
    // The clock's language command; its two parameter bytes (high first on the line).
    std::int16_t BuildLanguageCommand(Byte high = 1, Byte low = 32);
    std::int16_t BuildAntennaOpen();
    std::int16_t BuildAntennaClose();
    std::int16_t BuildAntennaStatus();
    std::int16_t BuildChipRead();

    void ClearCommand();
    void ClearReply();
    void ClearRecordData();

    // The port number, and the direct flag: 1 without the club antenna, 0 with it.
    Byte PortNumber() const;
    Byte DirectFlag() const;
    bool ClubAntenna() const { return m_port.clubAntenna; }
    // The device named outright for the port, or empty: the one its number stands for.
    QString Device() const { return m_port.device; }

    // One attempt: re-creates ReplyBuffer and hands CommandBuffer to the driver. The driver's
    // wait ends early when a stop is asked meanwhile. After an attempt that was not accepted
    // (no answer, a damaged or busy one) the next one waits until RetryInterval has passed
    // since it began, so a busy or silent clock is asked a few times a second. A port that
    // cannot be opened or hangs up is reported once and stops the conversation, so that
    // every loop ends instead of asking forever.
    std::int16_t CallDriver(Byte direct, std::int32_t wait);
    // The same with the direct flag of the port.
    std::int16_t Exchange(std::int32_t wait);
    // The caller found the last answer unusable (no data where data was asked for): the next
    // attempt is paced as after a busy one.
    void AskAgain();

    Byte ReplyStatus() const { return ReplyBuffer[4]; }
    Byte ReplyLength() const { return ReplyBuffer[3]; }
    // The characters of reply bytes from to to (within the buffer).
    QString ReplyChars(int from, int to) const;
    // The text of a status reply: bytes 5 to N + 4.
    QString ReplyText() const;

    // Sends the packet in CommandBuffer again and again until the clock accepts it (status 0
    // with result 0), letting events run after every attempt. Before the next attempt refused
    // may end the loop (it sees the driver's result and the reply).
    enum class Outcome { Accepted, Cancelled, Refused };
    Outcome ExchangeUntilAccepted(std::int32_t wait,
                                  const std::function<bool(std::int16_t result)>& refused = {});

    // Asks for the clock's status until it answers ready, or until the conversation stops.
    void WaitForClock();

    // Why the conversation stopped, or None while it goes on.
    Stop Stopped() const;
    bool Stopping() const { return Stopped() != Stop::None; }
    // The clock refused what was sent (the user has been told): the conversation ends.
    void Refuse();

private:
    Byte* begin(Byte address, Byte code, Byte length);
    std::int16_t packetLength() const;

    Port m_port;
    std::function<bool()> m_stopAsked;
    Stop m_stop = Stop::None;
    QElapsedTimer m_lastAttempt; // since the last attempt began
    bool m_lastAccepted = true;
};

// A 16-bit record number as the packets carry it.
inline ClockLink::Byte HighByte(int number)
{
    return ClockLink::Byte((number / 256) & 0xFF);
}
inline ClockLink::Byte LowByte(int number)
{
    return ClockLink::Byte(number % 256);
}
