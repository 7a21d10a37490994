#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

// Frames on the serial line between the driver and the clock side (docs/clock-link-framing.md).
namespace Framing
{

constexpr std::uint8_t Sof = 0xA5;
constexpr std::uint8_t Request = 0x51;
constexpr std::uint8_t Reply = 0x52;
constexpr int MaxPayload = 257;
constexpr int HeaderSize = 6;
constexpr int Overhead = 8;

std::uint16_t Crc16(const char* data, int size);

struct Frame {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::uint8_t seq = 0;
    QByteArray payload;
};

QByteArray Encode(const Frame& frame);

// Collects bytes as they arrive and hands out whole frames, skipping garbage and damaged
// frames.
class Reader
{
public:
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next good frame, if the bytes so far hold one.
    std::optional<Frame> next();
    int damagedFrames() const { return m_damaged; }
    // A frame has begun (its start byte and maybe more are here) and is not complete yet.
    bool inFrame() const { return !m_buffer.isEmpty(); }
    // The begun frame stalled: its start byte was no frame start after all. The bytes after
    // it are looked at again.
    void abandonFrame();
    void clear();

private:
    QByteArray m_buffer;
    int m_damaged = 0;
};

} // namespace Framing
