#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QSerialPort;

// The device behind "COM1" to "COM4": /dev/ttyS0 to /dev/ttyS3 here (COM1... on Windows),
// or what the environment variable PLOMAR_COM<n> names (a USB adapter, the emulator).
QString ComPortDevice(int portNumber);
// The line speed of the port: 9600 baud, or what PLOMAR_COM<n>_BAUD says (1200 to 115200).
int ComPortBaud(int portNumber);

// How a port is named to the user: the device named outright for it, else "COM<n>".
QString PortName(int portNumber, const QString& device = QString());
// What the user is told of a port that cannot be opened (why: the system's reason, with what
// to do about it), and of one that went away during a conversation.
QString PortUnusableText(int portNumber, const QString& why, const QString& device = QString());
QString PortGoneText(int portNumber, const QString& device = QString());
// The serial devices of this PC, each with what it says of itself ("/dev/ttyUSB0 (FT232R USB
// UART, FTDI)").
QStringList SerialDevicesPresent();

// One serial port at its line speed (9600 baud unless set otherwise), 8 data bits, no
// parity, 1 stop bit, no flow control: the few operations the programs use.
class SerialLine
{
public:
    SerialLine();
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    bool open(const QString& device, QString* error = nullptr, int baud = 9600);
    int baud() const { return m_baud; }
    void close();
    bool isOpen() const;
    QString device() const { return m_device; }

    qint64 bytesWaiting() const;
    QByteArray readAll();
    // Waits up to ms for bytes to arrive; true when some are waiting.
    bool waitForBytes(int ms);
    void discardInput();
    // Hands the bytes to the port.
    bool write(const QByteArray& bytes, int timeoutMs = 5000);
    // Writes and waits until the bytes have left the port.
    bool writeAndWait(const QByteArray& bytes, int timeoutMs = 5000);
    void setRts(bool on);
    // True after the device went away (unplugged adapter, emulator ended): the line hung
    // up or a read or write failed.
    bool failed() const;

private:
    std::unique_ptr<QSerialPort> m_port;
    QString m_device;
    int m_baud = 9600;
    bool m_failed = false;
};
