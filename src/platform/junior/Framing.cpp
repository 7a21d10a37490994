#include "platform/junior/Framing.h"

namespace Framing
{

std::uint16_t Crc16(const char* data, int size)
{
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

QByteArray Encode(const Frame& frame)
{
    QByteArray bytes;
    bytes.reserve(frame.payload.size() + Overhead);
    bytes.append(char(Sof));
    bytes.append(char(frame.type));
    bytes.append(char(frame.flags));
    bytes.append(char(frame.seq));
    bytes.append(char((frame.payload.size() >> 8) & 0xFF));
    bytes.append(char(frame.payload.size() & 0xFF));
    bytes.append(frame.payload);
    const std::uint16_t crc = Crc16(bytes.constData() + 1, int(bytes.size()) - 1);
    bytes.append(char(crc >> 8));
    bytes.append(char(crc & 0xFF));
    return bytes;
}

void Reader::clear()
{
    m_buffer.clear();
}

void Reader::abandonFrame()
{
    if (!m_buffer.isEmpty())
        m_buffer.remove(0, 1);
}

std::optional<Frame> Reader::next()
{
    for (;;) {
        const qsizetype start = m_buffer.indexOf(char(Sof));
        if (start < 0) {
            m_buffer.clear();
            return std::nullopt;
        }
        if (start > 0)
            m_buffer.remove(0, start);
        if (m_buffer.size() < HeaderSize)
            return std::nullopt;
        const auto type = static_cast<std::uint8_t>(m_buffer.at(1));
        const int length = (static_cast<std::uint8_t>(m_buffer.at(4)) << 8) |
                           static_cast<std::uint8_t>(m_buffer.at(5));
        if ((type != Request && type != Reply) || length > MaxPayload) {
            m_buffer.remove(0, 1); // not a frame start
            continue;
        }
        if (m_buffer.size() < HeaderSize + length + 2)
            return std::nullopt;
        const std::uint16_t expected = Crc16(m_buffer.constData() + 1, HeaderSize - 1 + length);
        const std::uint16_t received = static_cast<std::uint16_t>(
            (static_cast<std::uint8_t>(m_buffer.at(HeaderSize + length)) << 8) |
            static_cast<std::uint8_t>(m_buffer.at(HeaderSize + length + 1)));
        if (expected != received) {
            ++m_damaged;
            m_buffer.remove(0, 1);
            continue;
        }
        Frame frame;
        frame.type = type;
        frame.flags = static_cast<std::uint8_t>(m_buffer.at(2));
        frame.seq = static_cast<std::uint8_t>(m_buffer.at(3));
        frame.payload = m_buffer.mid(HeaderSize, length);
        m_buffer.remove(0, HeaderSize + length + 2);
        return frame;
    }
}

} // namespace Framing
