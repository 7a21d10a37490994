#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The clock emulator running on a pseudo-terminal that one of COM1-COM4 points at.
class Emulator
{
public:
    explicit Emulator(const QStringList& arguments, int port = 1);
    ~Emulator();

    bool started() const { return !m_device.isEmpty(); }
    QString device() const { return m_device; }
    QString error() const { return m_error; }
    // Chip codes typed at the emulator's keyboard.
    void type(const QString& line);
    // The lines of the transcript; "RX ..." lines are the frames the emulator received.
    QStringList transcript() const;
    // Payloads (as "6C 82 50 01 00") of the frames received, with their direct flag.
    QStringList received(bool withFlags = false) const;
    void stop();
    // Its standard input ends, as when it runs from a script.
    void closeInput();
    // The processor time it has used so far.
    qint64 cpuMilliseconds() const;
    // The line goes away under the program, as when a USB adapter is pulled.
    void pull();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_device;
    QString m_error;
    int m_port;
};
