#include "platform/junior/Junior.h"

#include "platform/Events.h"
#include "platform/SerialLine.h"
#include "platform/junior/Framing.h"

#include <QElapsedTimer>
#include <array>
#include <cstring>
#include <memory>

namespace junior
{

namespace
{
constexpr int kStatusByte = 4; // the reply's status, after its four header bytes
}

namespace
{

struct State {
    std::array<std::unique_ptr<SerialLine>, 4> lines;
    std::uint8_t seq = 0;
    QByteArray portError;
};

State& state()
{
    static State s;
    return s;
}

// The open line of a port, opened (again) when needed or when its device or speed changed.
SerialLine* lineFor(int port, const QString& named)
{
    State& s = state();
    auto& line = s.lines[port - 1];
    const QString device = named.isEmpty() ? ComPortDevice(port) : named;
    const int baud = ComPortBaud(port);
    if (line && line->isOpen() && line->device() == device && line->baud() == baud &&
        !line->failed())
        return line.get();
    line = std::make_unique<SerialLine>();
    QString error;
    if (!line->open(device, &error, baud)) {
        s.portError = error.toLocal8Bit();
        line.reset();
        return nullptr;
    }
    return line.get();
}

// The port is gone (unplugged adapter, the emulator ended): said once, as a port that
// cannot be used.
std::int16_t hungUp(int port, const QString& named)
{
    State& s = state();
    auto& line = s.lines[port - 1];
    s.portError =
        QStringLiteral(
            "%1: the device does not answer any more; it was disconnected or switched off")
            .arg(line              ? line->device()
                 : named.isEmpty() ? ComPortDevice(port)
                                   : named)
            .toLocal8Bit();
    line.reset();
    return PortUnavailable;
}

constexpr int kSliceMs = 20;

} // namespace

LineTiming TimingFor(int baud)
{
    LineTiming t;
    t.charMicros = 10 * 1000000 / qMax(baud, 1); // start bit, 8 data bits, stop bit
    // A USB adapter passes bytes on in bursts some 16 ms apart, and a busy PC may read them
    // late: a generous margin, and a few characters' time more.
    t.gapMs = 60 + int((4 * t.charMicros + 999) / 1000);
    return t;
}

std::int16_t WinOmnira(std::uint8_t port, std::uint8_t direct, std::int32_t wait,
                       const std::uint8_t* command, std::uint8_t* reply,
                       const std::function<bool()>& interrupted, const QString& device)
{
    if (!command || !reply || port < 1 || port > 4)
        return BadPacket;
    const int length = command[3] + 4;
    if (length > Framing::MaxPayload)
        return BadPacket;
    std::memset(reply, 0, ReplySize);

    State& s = state();
    SerialLine* line = lineFor(port, device);
    if (!line)
        return PortUnavailable;
    const LineTiming timing = TimingFor(line->baud());

    const bool interruptedBefore = interrupted && interrupted();
    Framing::Frame request;
    request.type = Framing::Request;
    request.flags = direct ? 1 : 0;
    request.seq = ++s.seq;
    request.payload = QByteArray(reinterpret_cast<const char*>(command), length);

    // What is still arriving (a late answer to an earlier request) is let finish first, so
    // the device is not spoken to while it talks; it is read with the reply and skipped.
    Framing::Reader reader;
    QElapsedTimer quiet;
    quiet.start();
    while (line->bytesWaiting() > 0 && quiet.elapsed() < 10 * timing.gapMs) {
        reader.append(line->readAll());
        line->waitForBytes(timing.gapMs);
    }
    if (line->failed())
        return hungUp(port, device);

    const QByteArray frame = Framing::Encode(request);
    if (!line->write(frame)) {
        if (line->failed())
            return hungUp(port, device);
        line->close();
        return WriteFailed;
    }

    // The device answers once the request has crossed the line; wait is the time it may
    // take to begin. A reply that has begun is read to its end as long as its bytes keep
    // coming; a stalled one was a false start and is given up after the gap limit.
    QElapsedTimer clock;
    clock.start();
    const qint64 beginBy = qint64(frame.size()) * timing.charMicros / 1000 + wait;
    qint64 lastByte = -1;
    for (;;) {
        const qint64 now = clock.elapsed();
        const qint64 until = reader.inFrame() ? lastByte + timing.gapMs : beginBy;
        if (line->waitForBytes(int(qBound<qint64>(0, until - now, qint64(kSliceMs))))) {
            reader.append(line->readAll());
            lastByte = clock.elapsed();
        }
        while (const auto frame = reader.next()) {
            if (frame->type != Framing::Reply || frame->seq != request.seq)
                continue; // a late answer to an earlier request
            // A reply too short to hold its status (byte 4) is no answer: its status would
            // read as the 0 of the cleared buffer, an acknowledgement nobody sent.
            if (frame->payload.size() < kStatusByte + 1)
                return DamagedFrame;
            const int size = qMin(int(frame->payload.size()), ReplySize);
            std::memcpy(reply, frame->payload.constData(), size_t(size));
            return Ok;
        }
        if (reader.inFrame() && clock.elapsed() - lastByte > timing.gapMs) {
            reader.abandonFrame();
            continue;
        }
        if (reader.damagedFrames() > 0 && !reader.inFrame() && line->bytesWaiting() == 0)
            return DamagedFrame;
        if (line->failed())
            return hungUp(port, device);
        DoEvents();
        if (!interruptedBefore && interrupted && interrupted())
            return Interrupted;
        if (!reader.inFrame() && clock.elapsed() >= beginBy)
            return NoAnswer;
    }
}
const char* LastPortError()
{
    return state().portError.constData();
}

void CloseAll()
{
    for (auto& line : state().lines)
        line.reset();
}

} // namespace junior
