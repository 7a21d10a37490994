#pragma once

#include "platform/SerialLine.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The serial port of the Valdar clock's dialogue: commands and records written as they
// are, answers read as they come. Every wait lets events run and ends at once on Cancel or
// when the port hangs up.
class ValdarLink
{
public:
    // Closes the port if it was open, opens it again and empties what waits.
    // device: one named outright for the port (a command line's), or empty.
    bool Open(int portNumber, QString* error, const QString& device = QString());
    void Close();
    bool Send(const QByteArray& bytes);

    // Throws away what waits on the line and what was read but not collected.
    void Discard();

    enum class Wait { Reply, Cancelled, HungUp, TimedOut };
    // Waits until more than threshold characters wait, the user cancels, or the port goes;
    // with limitMs >= 0 also until that time has passed (measured on a monotonic clock).
    Wait WaitForReply(int threshold, const std::function<bool()>& cancelled, int limitMs = -1);
    // What waits, read out: the clock's answer.
    QByteArray CollectReply();
    QString device() const;

private:
    std::unique_ptr<SerialLine> m_line;
    QByteArray m_pending;
};
