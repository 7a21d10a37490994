#include "Junior.h"

#include "Events.h"
#include "Framing.h"
#include "SerialLine.h"

#include <QElapsedTimer>
#include <array>
#include <cstring>
#include <memory>

namespace junior {

namespace {

struct State {
    std::array<std::unique_ptr<SerialLine>, 4> lines;
    std::function<bool()> interrupt;
    std::uint8_t seq = 0;
    QByteArray portError;
};

State& state()
{
    static State s;
    return s;
}

// The open line of a port, opened (again) when needed or when its device changed.
SerialLine* lineFor(int port)
{
    State& s = state();
    auto& line = s.lines[port - 1];
    const QString device = ComPortDevice(port);
    if (line && line->isOpen() && line->device() == device && !line->failed())
        return line.get();
    line = std::make_unique<SerialLine>();
    QString error;
    if (!line->open(device, &error)) {
        s.portError = error.toLocal8Bit();
        line.reset();
        return nullptr;
    }
    return line.get();
}

constexpr int kSliceMs = 20;

} // namespace

std::int16_t WinOmnira(std::uint8_t port, std::uint8_t direct, std::int32_t wait,
                       const std::uint8_t* command, std::uint8_t* reply)
{
    if (!command || !reply || port < 1 || port > 4)
        return BadPacket;
    const int length = command[3] + 4;
    if (length > Framing::MaxPayload)
        return BadPacket;
    std::memset(reply, 0, ReplySize);

    State& s = state();
    SerialLine* line = lineFor(port);
    if (!line)
        return PortUnavailable;

    const bool interruptedBefore = s.interrupt && s.interrupt();
    Framing::Frame request;
    request.type = Framing::Request;
    request.flags = direct ? 1 : 0;
    request.seq = ++s.seq;
    request.payload = QByteArray(reinterpret_cast<const char*>(command), length);

    // Bytes left over from an earlier exchange are not flushed: they are read with the
    // reply and skipped, as garbage or as a reply with another SEQ.
    if (!line->write(Framing::Encode(request))) {
        line->close();
        return WriteFailed;
    }

    Framing::Reader reader;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = wait - clock.elapsed();
        if (line->waitForBytes(int(qBound<qint64>(0, left, qint64(kSliceMs)))))
            reader.append(line->readAll());
        while (const auto frame = reader.next()) {
            if (frame->type != Framing::Reply || frame->seq != request.seq)
                continue; // a late answer to an earlier request
            const int size = qMin(int(frame->payload.size()), ReplySize);
            std::memcpy(reply, frame->payload.constData(), size_t(size));
            return Ok;
        }
        if (reader.damagedFrames() > 0 && line->bytesWaiting() == 0)
            return DamagedFrame;
        if (line->failed()) {
            line->close();
            return NoAnswer;
        }
        DoEvents();
        if (!interruptedBefore && s.interrupt && s.interrupt())
            return Interrupted;
        if (clock.elapsed() >= wait)
            return NoAnswer;
    }
}

void SetInterruptCheck(std::function<bool()> check)
{
    state().interrupt = std::move(check);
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
