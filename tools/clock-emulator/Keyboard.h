#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

// "N" or "N:CODE" (CODE in hex): the first N packets, of one command or of any.
struct Budget {
    int left = 0;
    int code = -1;

    static Budget parse(const QString& text)
    {
        Budget b;
        const QStringList parts = text.split(QLatin1Char(':'));
        b.left = parts.value(0).toInt();
        if (parts.size() > 1)
            b.code = parts.at(1).toInt(nullptr, 16);
        return b;
    }
    bool take(int packetCode)
    {
        if (left <= 0 || (code >= 0 && code != packetCode))
            return false;
        --left;
        return true;
    }
};

// Lines typed on standard input, read by a thread of their own so that the line to the
// program can be read with plain blocking reads (the quickest way a pseudo-terminal answers).
class Keyboard
{
public:
    // Reads standard input, or the named pipe at path (made when missing) so that chips
    // can be presented from another terminal: echo 0102030405 > PATH.
    bool start(const QString& path);

    // The lines typed so far; waits up to ms for one when none is there. Once the input has
    // ended no line can come: the wait is a plain sleep, so callers that wait in a loop
    // never spin.
    std::deque<std::string> take(int ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::string> m_lines;
};
