#pragma once

#include "platform/SerialLine.h"

#include <QString>

// The character-by-character path to the clock (the clock texts): the port is prepared,
// characters go out one at a time and each is waited for until it has left.
class TextChannel
{
public:
    // Opens the port afresh (or the device named outright for it), empties its input, and
    // sets RTS on with the club antenna, off without it.
    bool Prepare(int portNumber, bool clubAntenna, QString* error = nullptr,
                 const QString& device = QString());
    bool SendChar(char c);
    bool Send(const QByteArray& bytes);
    // Without the club antenna RTS goes back on; the port stays open.
    void End(bool clubAntenna);
    SerialLine& line() { return m_line; }

private:
    SerialLine m_line;
};
