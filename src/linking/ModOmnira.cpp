/*
 * Builds the command packets for the clock (address kClock) and the antenna (address kAntenna) in
 * the shared CommandBuffer, hands them to the junior driver, and reads the answer from
 * ReplyBuffer. Every builder goes through begin, which zero-fills the buffer first, so any byte a
 * builder does not write goes out as 0. CallDriver spaces out the attempt that follows a failed
 * one and turns an unusable port into Cancelled. ExchangeUntilAccepted repeats the packet already
 * built until the reply's status byte is 0, the user cancels, or the caller's refused test ends
 * the loop. The buffers are shared, so a packet must be built right before the exchange that sends
 * it.
 */
#include "ModOmnira.h"

#include "AnsiText.h"
#include "Events.h"
#include "Junior.h"
#include "MessageBox.h"
#include "ModPLOMAR.h"
#include "SerialLine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>

namespace ModOmnira
{

namespace
{

constexpr Byte kStart = 0x6C;
constexpr Byte kClock = 0x82;
constexpr Byte kAntenna = 0x00;

// Re-creates the buffer and writes the four header bytes; returns where the payload starts.
Byte* begin(Byte address, Byte code, Byte length)
{
    // Clearing first matters: a builder with a short payload relies on the zeros left in the rest
    // of the buffer, for example the antenna packets that write nothing or one byte of their two.
    ClearCommand();
    CommandBuffer[0] = kStart;
    CommandBuffer[1] = address;
    CommandBuffer[2] = code;
    CommandBuffer[3] = length;
    return CommandBuffer.data() + 4;
}

std::int16_t packetLength()
{
    // Header plus payload, e.g. BuildStatusRequest sets length 1, so 5 bytes go out.
    return std::int16_t(CommandBuffer[3] + 4);
}

void copyText(Byte* to, const QString& text, int count)
{
    // At most count bytes are copied; a shorter text leaves the remaining payload bytes at the
    // zeros that begin wrote.
    const QByteArray bytes = AnsiText::Encode(text);
    for (int i = 0; i < count && i < bytes.size(); ++i)
        to[i] = Byte(bytes.at(i));
}

} // namespace

void ClearCommand()
{
    CommandBuffer.fill(0);
}

void ClearReply()
{
    ReplyBuffer.fill(0);
}

void ClearRecordData()
{
    RecordData.fill(0);
}

std::int16_t BuildStatusRequest()
{
    begin(kClock, 0x50, 1)[0] = 0x00;
    return packetLength();
}

std::int16_t BuildFinishRequest()
{
    begin(kClock, 0x56, 1)[0] = 0x00;
    return packetLength();
}

std::int16_t BuildSelectCommand(Byte value)
{
    begin(kClock, 0xFA, 1)[0] = value;
    return packetLength();
}

std::int16_t BuildOwnerRequest()
{
    begin(kClock, 0x51, 1)[0] = 0x00;
    return packetLength();
}

std::int16_t BuildFancierRequest(Byte index)
{
    begin(kClock, 0x51, 1)[0] = index;
    return packetLength();
}

std::int16_t BuildFancierUpload()
{
    Byte* payload = begin(kClock, 0x51, 100);
    std::copy_n(RecordData.begin(), 100, payload);
    return packetLength();
}

void BuildPigeonRequest(Byte high, Byte low, Byte length)
{
    Byte* payload = begin(kClock, 0x52, length);
    payload[0] = high;
    payload[1] = low;
    payload[2] = 0x00;
}

void BuildPigeonUpload(Byte high, Byte low, Byte length)
{
    Byte* payload = begin(kClock, 0x52, length);
    payload[0] = high;
    payload[1] = low;
    // The length byte covers the two record-number bytes plus the record, e.g. length 40 copies 38
    // bytes of RecordData. The clamp keeps the copy between 0 and the size of RecordData.
    const int recordBytes = std::clamp(int(length) - 2, 0, int(RecordData.size()));
    std::copy_n(RecordData.begin(), recordBytes, payload + 2);
}

std::int16_t BuildPigeonBlockRequest(Byte high, Byte low, const QString& first,
                                     const QString& second)
{
    Byte* payload = begin(kClock, 0x58, 11);
    payload[0] = high;
    payload[1] = low;
    copyText(payload + 2, first, 4);
    copyText(payload + 6, second, 4);
    payload[10] = 0x00;
    return packetLength();
}

std::int16_t BuildLanguageCommand()
{
    Byte* payload = begin(kClock, 0xF0, 2);
    payload[0] = ModPLOMAR::LanguageParameter.high;
    payload[1] = ModPLOMAR::LanguageParameter.low;
    return packetLength();
}

std::int16_t BuildAntennaOpen()
{
    begin(kAntenna, 0xCA, 2);
    return packetLength();
}

std::int16_t BuildAntennaClose()
{
    begin(kAntenna, 0xCB, 2);
    return packetLength();
}

std::int16_t BuildAntennaStatus()
{
    begin(kAntenna, 0xA0, 2);
    return packetLength();
}

std::int16_t BuildChipRead()
{
    Byte* payload = begin(kAntenna, 0xB7, 2);
    payload[1] = 0x05;
    return packetLength();
}

Byte PortNumber()
{
    // The settings count ports from 0 and the driver counts them from 1, so ComPortIndex 0 is port
    // 1.
    return Byte(ModPLOMAR::ComPortIndex + 1);
}

Byte DirectFlag()
{
    return ModPLOMAR::ClubAntenna ? 0 : 1;
}

namespace
{
QElapsedTimer lastAttempt;
bool lastAccepted = true;
} // namespace

void AskAgain()
{
    lastAccepted = false;
}

std::int16_t CallDriver(Byte direct, std::int32_t wait)
{
    // The static initialiser runs on the first call only, so the driver's interrupt check is
    // installed once, before any wait can need it.
    static const bool hooked = [] {
        junior::SetInterruptCheck([] { return ModPLOMAR::Cancelled; });
        return true;
    }();
    Q_UNUSED(hooked);
    ClearReply();
    // Example: an attempt that was not accepted began 150 ms ago, so this attempt pauses the
    // remaining 50 ms first. A cancel made during that pause returns Interrupted without calling
    // the driver. A cancel set before the pause does not stop the call here.
    if (!lastAccepted && lastAttempt.isValid() && lastAttempt.elapsed() < RetryInterval) {
        const bool cancelledBefore = ModPLOMAR::Cancelled;
        Pause(int(RetryInterval - lastAttempt.elapsed()));
        if (ModPLOMAR::Cancelled && !cancelledBefore)
            return junior::Interrupted;
    }
    // The timer restarts as the attempt begins, so RetryInterval is measured from start to start,
    // not from the end of the driver's wait.
    lastAttempt.start();
    const std::int16_t result =
        junior::WinOmnira(PortNumber(), direct, wait, CommandBuffer.data(), ReplyBuffer.data());
    // An attempt counts as accepted only when the driver returns Ok and the reply's status byte is
    // 0.
    lastAccepted = result == junior::Ok && ReplyStatus() == 0;
    if (result == junior::PortUnavailable && !ModPLOMAR::Cancelled) {
        // Asking again cannot help: say why once and end the conversation as a Cancel would.
        ModPLOMAR::Cancelled = true;
        MsgBox(PortUnusableText(PortNumber(), QString::fromLocal8Bit(junior::LastPortError())),
               MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("COM%1").arg(PortNumber()));
    }
    return result;
}

std::int16_t Exchange(std::int32_t wait)
{
    return CallDriver(DirectFlag(), wait);
}

QString ReplyChars(int from, int to)
{
    QByteArray bytes;
    // The range is inclusive at both ends, and bytes past the buffer are skipped rather than read.
    for (int i = from; i <= to && i < int(ReplyBuffer.size()); ++i)
        bytes.append(char(ReplyBuffer[size_t(i)]));
    return AnsiText::Decode(bytes);
}

QString ReplyText()
{
    // Byte 3 holds the payload length and byte 4 the status, so the text starts at byte 5. For
    // example, length 3 gives bytes 5 to 7.
    return ReplyChars(5, ReplyLength() + 4);
}

Outcome ExchangeUntilAccepted(std::int32_t wait, const std::function<bool(std::int16_t)>& refused)
{
    for (;;) {
        const std::int16_t result = Exchange(wait);
        DoEvents();
        // Cancelled is tested after DoEvents, so a Cancel clicked during the attempt ends the loop
        // at once. Without a refused test, only acceptance or Cancelled ends it.
        if (ModPLOMAR::Cancelled)
            return Outcome::Cancelled;
        if (ReplyStatus() == 0 && result == 0)
            return Outcome::Accepted;
        if (refused && refused(result))
            return Outcome::Refused;
    }
}

void WaitForClock()
{
    // Clearing Cancelled first keeps an earlier cancel from ending this wait before it starts. The
    // outcome is not returned.
    ModPLOMAR::Cancelled = false;
    BuildStatusRequest();
    ExchangeUntilAccepted(WaitShort);
}

} // namespace ModOmnira
