/*
 * Drives the clock's serial line one character at a time: Prepare reopens and empties the port,
 * Send stops at the first character that fails, and End restores RTS.
 */
#include "linking/TextChannel.h"

bool TextChannel::Prepare(int portNumber, bool clubAntenna, QString* error, const QString& device)
{
    m_line.close();
    if (!m_line.open(device.isEmpty() ? ComPortDevice(portNumber) : device, error))
        return false;
    m_line.discardInput();
    m_line.setRts(clubAntenna);
    return true;
}

bool TextChannel::SendChar(char c)
{
    return m_line.writeAndWait(QByteArray(1, c));
}

bool TextChannel::Send(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (!SendChar(c))
            return false;
    }
    return true;
}

void TextChannel::End(bool clubAntenna)
{
    if (!clubAntenna)
        m_line.setRts(true);
}
