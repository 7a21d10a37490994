/*
 * Wraps one owned serial line and a buffer of bytes that were read but not yet collected. The
 * calls go in the order Open, Send, WaitForReply, CollectReply, Close: WaitForReply adds what
 * arrives to the buffer, and CollectReply hands it out and empties it. Without an open line, Send
 * fails and WaitForReply reports HungUp.
 */
#include "transfer/ValdarLink.h"

#include "platform/Events.h"

#include <QElapsedTimer>

bool ValdarLink::Open(int portNumber, QString* error, const QString& device)
{
    Close();
    m_line = std::make_unique<SerialLine>();
    if (!m_line->open(device.isEmpty() ? ComPortDevice(portNumber) : device, error,
                      ComPortBaud(portNumber))) {
        // A failed open leaves no line, so later calls see the port as gone.
        m_line.reset();
        return false;
    }
    m_line->discardInput();
    m_pending.clear();
    return true;
}

void ValdarLink::Close()
{
    if (m_line)
        m_line->close();
    m_line.reset();
}

bool ValdarLink::Send(const QByteArray& bytes)
{
    return m_line && m_line->write(bytes);
}

QString ValdarLink::device() const
{
    return m_line ? m_line->device() : QString();
}

void ValdarLink::Discard()
{
    if (m_line) {
        if (m_line->bytesWaiting() > 0)
            m_line->readAll();
        m_line->discardInput();
    }
    m_pending.clear();
}

ValdarLink::Wait ValdarLink::WaitForReply(int threshold, const std::function<bool()>& cancelled,
                                          int limitMs)
{
    QElapsedTimer since;
    since.start();
    for (;;) {
        if (!m_line || m_line->failed())
            return Wait::HungUp;
        // Each pass waits at most 20 ms, so events and Cancel are checked often.
        if (m_line->waitForBytes(20))
            m_pending += m_line->readAll();
        // Events run and Cancel is looked at on every pass, also when the answer is there
        // already: a clock that answers at once (a refusal, again and again) never keeps
        // the user out.
        DoEvents();
        if (cancelled && cancelled())
            return Wait::Cancelled;
        // The test is strictly greater than the threshold: a threshold of 99 returns once 100
        // bytes are waiting.
        if (m_pending.size() > threshold)
            return Wait::Reply;
        if (limitMs >= 0 && since.elapsed() > limitMs)
            return Wait::TimedOut;
    }
}

QByteArray ValdarLink::CollectReply()
{
    if (m_line && m_line->bytesWaiting() > 0)
        m_pending += m_line->readAll();
    QByteArray reply;
    // The swap leaves the buffer empty, so the next reply starts fresh.
    reply.swap(m_pending);
    return reply;
}
