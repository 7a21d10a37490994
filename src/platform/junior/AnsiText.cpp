#include "platform/junior/AnsiText.h"

#include <array>

namespace AnsiText
{

namespace
{

// Bytes 0x80 to 0x9F; 0 where the code page has no character. Every other byte is the
// character of the same number.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int byteOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] != 0 && kHigh[i] == u)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

bool Has(QChar c)
{
    return byteOf(c) >= 0;
}

QByteArray Encode(const QString& text, QString* unmappable)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const int b = byteOf(c);
        if (b < 0 && unmappable && !unmappable->contains(c))
            unmappable->append(c);
        bytes.append(b < 0 ? '?' : char(b));
    }
    return bytes;
}

QString Decode(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
            text.append(QChar(kHigh[b - 0x80]));
        else
            text.append(QChar(b)); // the five unused bytes come back as the control codes
    }
    return text;
}

QString Unmappable(const QString& text)
{
    QString missing;
    Encode(text, &missing);
    return missing;
}

} // namespace AnsiText
