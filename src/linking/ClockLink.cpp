/*
 * Builds command packets in CommandBuffer and sends them through the junior driver. Each packet is
 * a start byte, an address, a code and a payload length, followed by the payload. CallDriver sends
 * the packet once, spaces out retries after an attempt that was not accepted, and records why the
 * conversation stopped. ExchangeUntilAccepted repeats the attempt until the packet is accepted, a
 * stop is asked for, or refused says so. Callers build a packet, exchange it, then read
 * ReplyStatus, ReplyLength and ReplyChars from ReplyBuffer.
 */
#include "linking/ClockLink.h"

#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/SerialLine.h"
#include "platform/junior/AnsiText.h"
#include "platform/junior/Junior.h"
#include "shell/Settings.h"

#include <QByteArray>
#include <algorithm>

namespace
{

constexpr ClockLink::Byte kStart = 0x6C;
constexpr ClockLink::Byte kClock = 0x82;
constexpr ClockLink::Byte kAntenna = 0x00;

// Copies at most count encoded bytes. The rest keeps the zeros that begin wrote, so "AB" with
// count 4 gives 'A', 'B', 0, 0.
void copyText(ClockLink::Byte* to, const QString& text, int count)
{
    const QByteArray bytes = AnsiText::Encode(text);
    for (int i = 0; i < count && i < bytes.size(); ++i)
        to[i] = ClockLink::Byte(bytes.at(i));
}

} // namespace

ClockLink::ClockLink(Port port, std::function<bool()> stopAsked)
    : m_port(port), m_stopAsked(std::move(stopAsked))
{
}

// The port number is the clamped settings choice plus one, with no named device.
ClockLink::Port ClockLink::PortOfSettings(const SettingsRow& row)
{
    return Port{ClampChoice(row.com) + 1, row.clubAntenna, QString()};
}

// Re-creates the buffer and writes the four header bytes; returns where the payload starts.
ClockLink::Byte* ClockLink::begin(Byte address, Byte code, Byte length)
{
    // Clearing first means no byte of an earlier, longer packet is left behind after this one's
    // payload.
    ClearCommand();
    CommandBuffer[0] = kStart;
    CommandBuffer[1] = address;
    CommandBuffer[2] = code;
    CommandBuffer[3] = length;
    return CommandBuffer.data() + 4;
}

// The four header bytes plus the payload length, so a payload of 100 gives 104.
std::int16_t ClockLink::packetLength() const
{
    return std::int16_t(CommandBuffer[3] + 4);
}

void ClockLink::ClearCommand()
{
    CommandBuffer.fill(0);
}

void ClockLink::ClearReply()
{
    ReplyBuffer.fill(0);
}

void ClockLink::ClearRecordData()
{
    RecordData.fill(0);
}

std::int16_t ClockLink::BuildStatusRequest()
{
    begin(kClock, 0x50, 1)[0] = 0x00;
    return packetLength();
}

std::int16_t ClockLink::BuildFinishRequest()
{
    begin(kClock, 0x56, 1)[0] = 0x00;
    return packetLength();
}

std::int16_t ClockLink::BuildSelectCommand(Byte value)
{
    begin(kClock, 0xFA, 1)[0] = value;
    return packetLength();
}

std::int16_t ClockLink::BuildOwnerRequest()
{
    begin(kClock, 0x51, 1)[0] = 0x00;
    return packetLength();
}

std::int16_t ClockLink::BuildFancierRequest(Byte index)
{
    begin(kClock, 0x51, 1)[0] = index;
    return packetLength();
}

std::int16_t ClockLink::BuildFancierUpload()
{
    // Sends the first 100 bytes of the staged record, so the packet is 104 bytes.
    Byte* payload = begin(kClock, 0x51, 100);
    std::copy_n(RecordData.begin(), 100, payload);
    return packetLength();
}

void ClockLink::BuildPigeonRequest(Byte high, Byte low, Byte length)
{
    Byte* payload = begin(kClock, 0x52, length);
    payload[0] = high;
    payload[1] = low;
    payload[2] = 0x00;
}

void ClockLink::BuildPigeonUpload(Byte high, Byte low, Byte length)
{
    Byte* payload = begin(kClock, 0x52, length);
    payload[0] = high;
    payload[1] = low;
    // Two payload bytes hold the record number, and the staged record fills the rest, up to the
    // buffer's size. Length 24 copies 22 bytes; length 8 copies 6.
    const int recordBytes = std::clamp(int(length) - 2, 0, int(RecordData.size()));
    std::copy_n(RecordData.begin(), recordBytes, payload + 2);
}

std::int16_t ClockLink::BuildPigeonBlockRequest(Byte high, Byte low, const QString& first,
                                                const QString& second)
{
    // The payload is 11 bytes: the record number in two, two 4-character texts, then a zero.
    Byte* payload = begin(kClock, 0x58, 11);
    payload[0] = high;
    payload[1] = low;
    copyText(payload + 2, first, 4);
    copyText(payload + 6, second, 4);
    payload[10] = 0x00;
    return packetLength();
}

std::int16_t ClockLink::BuildLanguageCommand(Byte high, Byte low)
{
    Byte* payload = begin(kClock, 0xF0, 2);
    payload[0] = high;
    payload[1] = low;
    return packetLength();
}

std::int16_t ClockLink::BuildAntennaOpen()
{
    begin(kAntenna, 0xCA, 2);
    return packetLength();
}

std::int16_t ClockLink::BuildAntennaClose()
{
    begin(kAntenna, 0xCB, 2);
    return packetLength();
}

std::int16_t ClockLink::BuildAntennaStatus()
{
    begin(kAntenna, 0xA0, 2);
    return packetLength();
}

std::int16_t ClockLink::BuildChipRead()
{
    // Only the second payload byte is set; the first stays zero from begin.
    Byte* payload = begin(kAntenna, 0xB7, 2);
    payload[1] = 0x05;
    return packetLength();
}

ClockLink::Byte ClockLink::PortNumber() const
{
    return Byte(m_port.number);
}

ClockLink::Byte ClockLink::DirectFlag() const
{
    return m_port.clubAntenna ? 0 : 1;
}

ClockLink::Stop ClockLink::Stopped() const
{
    // A recorded stop reason always wins. ByUser is never stored: the callback is asked again on
    // every call.
    if (m_stop != Stop::None)
        return m_stop;
    return m_stopAsked && m_stopAsked() ? Stop::ByUser : Stop::None;
}

void ClockLink::Refuse()
{
    // Only the first reason is kept, so a later refusal does not hide an earlier PortGone.
    if (m_stop == Stop::None)
        m_stop = Stop::Refused;
}

void ClockLink::AskAgain()
{
    m_lastAccepted = false;
}

std::int16_t ClockLink::CallDriver(Byte direct, std::int32_t wait)
{
    ClearReply();
    // After an attempt that was not accepted, this waits out the rest of RetryInterval; if 60 ms
    // have passed, it pauses 140. A stop that begins during the pause returns Interrupted without
    // sending, while a stop already pending before the pause does not skip the attempt.
    if (!m_lastAccepted && m_lastAttempt.isValid() && m_lastAttempt.elapsed() < RetryInterval) {
        const bool stoppingBefore = Stopping();
        Pause(int(RetryInterval - m_lastAttempt.elapsed()));
        if (Stopping() && !stoppingBefore)
            return junior::Interrupted;
    }
    m_lastAttempt.start();
    const std::int16_t result = junior::WinOmnira(
        PortNumber(), direct, wait, CommandBuffer.data(), ReplyBuffer.data(),
        [this] { return Stopping(); }, m_port.device);
    // An attempt counts as accepted only when the driver returns Ok and reply status byte 4 is 0.
    // This decides whether the next attempt is paced.
    m_lastAccepted = result == junior::Ok && ReplyStatus() == 0;
    // The stop is set before the message box, and only when no stop is already pending, so the
    // user is told once.
    if (result == junior::PortUnavailable && !Stopping()) {
        // Asking again cannot help: say why once and end the conversation.
        m_stop = Stop::PortGone;
        MsgBox(PortUnusableText(PortNumber(), QString::fromLocal8Bit(junior::LastPortError()),
                                m_port.device),
               MsgButtons::Ok, MsgIcon::Exclamation, PortName(PortNumber(), m_port.device));
    }
    return result;
}

std::int16_t ClockLink::Exchange(std::int32_t wait)
{
    return CallDriver(DirectFlag(), wait);
}

QString ClockLink::ReplyChars(int from, int to) const
{
    QByteArray bytes;
    // Reads the bytes from from to to, both included, and stops at the buffer's end.
    for (int i = from; i <= to && i < int(ReplyBuffer.size()); ++i)
        bytes.append(char(ReplyBuffer[size_t(i)]));
    return AnsiText::Decode(bytes);
}

QString ClockLink::ReplyText() const
{
    // A reply length N gives bytes 5 to N + 4; N = 3 reads bytes 5, 6 and 7.
    return ReplyChars(5, ReplyLength() + 4);
}

ClockLink::Outcome
ClockLink::ExchangeUntilAccepted(std::int32_t wait,
                                 const std::function<bool(std::int16_t)>& refused)
{
    for (;;) {
        const std::int16_t result = Exchange(wait);
        DoEvents();
        // A stop is checked before acceptance, so a stop wins even when this attempt was accepted.
        // refused is consulted only after an attempt that was not accepted.
        if (Stopping())
            return Outcome::Cancelled;
        if (ReplyStatus() == 0 && result == 0)
            return Outcome::Accepted;
        if (refused && refused(result))
            return Outcome::Refused;
    }
}

void ClockLink::WaitForClock()
{
    // The outcome is dropped, so callers check Stopping afterwards.
    BuildStatusRequest();
    ExchangeUntilAccepted(WaitShort);
}
