/*
 * Opens a serial device through QSerialPort with fixed 8N1 settings, and builds the names and
 * texts the programs show for ports. On Unix, reads, writes and waits go straight to the port's
 * descriptor with read, write, poll, ioctl and tcdrain, after first taking what QSerialPort has
 * buffered; elsewhere QSerialPort's own calls do the work. A read or write error, or a hang-up
 * seen while waiting, sets m_failed, which failed() reports until open() runs again. Device names
 * and speeds can come from PLOMAR_COM<n> variables.
 */
#include "platform/SerialLine.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStringList>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

// QSerialPort opens and configures the port. On Unix the bytes then go through its
// descriptor directly: one system call per step keeps an exchange as quick as the line
// itself. Whatever QSerialPort's own notifier has buffered meanwhile is read first.

QString PortName(int portNumber, const QString& device)
{
    // Example: port 2 with no device gives COM2.
    return device.isEmpty() ? QStringLiteral("COM%1").arg(portNumber) : device;
}

QString PortUnusableText(int portNumber, const QString& why, const QString& device)
{
    return QStringLiteral("The serial port %1 cannot be used (%2).")
        .arg(PortName(portNumber, device), why);
}

QString PortGoneText(int portNumber, const QString& device)
{
    return QStringLiteral("The serial port %1 does not answer any more; it was disconnected or "
                          "switched off.")
        .arg(PortName(portNumber, device));
}

QStringList SerialDevicesPresent()
{
    QStringList present;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        // Description and manufacturer are kept only when they hold a non-space character, so
        // blank fields leave no stray separators.
        const QString about = QStringList{port.description(), port.manufacturer()}
                                  .filter(QRegularExpression(QStringLiteral("\\S")))
                                  .join(QStringLiteral(", "));
        present << (about.isEmpty() ? port.systemLocation()
                                    : QStringLiteral("%1 (%2)").arg(port.systemLocation(), about));
    }
    return present;
}

QString ComPortDevice(int portNumber)
{
    // Port 3 looks up PLOMAR_COM3; a non-empty value wins on every platform.
    const QByteArray overrideName = "PLOMAR_COM" + QByteArray::number(portNumber);
    const QString overridden = qEnvironmentVariable(overrideName.constData());
    if (!overridden.isEmpty())
        return overridden;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    // COM numbers start at 1 and ttyS numbers at 0, so port 1 maps to /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

int ComPortBaud(int portNumber)
{
    const QByteArray name = "PLOMAR_COM" + QByteArray::number(portNumber) + "_BAUD";
    bool ok = false;
    const int baud = qEnvironmentVariableIntValue(name.constData(), &ok);
    // Unparsable or out-of-range values give 9600: 230400 and 300 both fall back to it.
    return ok && baud >= 1200 && baud <= 115200 ? baud : 9600;
}

SerialLine::SerialLine() = default;
SerialLine::~SerialLine() = default;

bool SerialLine::open(const QString& device, QString* error, int baud)
{
    // An earlier port is dropped first; the device and baud are stored even when this open fails.
    close();
    m_device = device;
    m_baud = baud;
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(device);
    m_port->setBaudRate(baud);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    // 0 leaves QSerialPort's buffer unbounded; what it gathers there is taken first by readAll and
    // bytesWaiting.
    m_port->setReadBufferSize(0);
    // The failure flag is cleared only here, by a new open.
    m_failed = false;
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (error) {
            *error = QStringLiteral("%1: %2").arg(device, m_port->errorString());
            // What the user can do about it.
            if (m_port->error() == QSerialPort::PermissionError) {
                *error += QStringLiteral(
                              ". This user may not use serial ports: an administrator adds the "
                              "user to the group dialout (sudo adduser %1 dialout), and the user "
                              "logs out and in again")
                              .arg(qEnvironmentVariable("USER", QStringLiteral("USER")));
            } else if (m_port->error() == QSerialPort::DeviceNotFoundError) {
                const QStringList present = SerialDevicesPresent();
                *error += QStringLiteral(". The device is not there: it is unplugged, or has "
                                         "another name now. Serial devices on this PC: %1")
                              .arg(present.isEmpty() ? QStringLiteral("none")
                                                     : present.join(QStringLiteral("; ")));
            }
        }
        // No port is kept after a failure, so isOpen() is false and failed() is true.
        m_port.reset();
        return false;
    }
    return true;
}

void SerialLine::close()
{
    if (m_port && m_port->isOpen())
        m_port->close();
    m_port.reset();
}

bool SerialLine::isOpen() const
{
    return m_port && m_port->isOpen();
}

bool SerialLine::failed() const
{
    return !m_port || m_failed || m_port->error() == QSerialPort::ResourceError;
}

qint64 SerialLine::bytesWaiting() const
{
    if (!m_port)
        return 0;
    // Adds what QSerialPort holds to what FIONREAD says the kernel holds; if the ioctl fails, the
    // kernel part is left out.
    qint64 waiting = m_port->bytesAvailable();
#ifdef Q_OS_UNIX
    int pending = 0;
    if (::ioctl(int(m_port->handle()), FIONREAD, &pending) == 0)
        waiting += pending;
#endif
    return waiting;
}

QByteArray SerialLine::readAll()
{
    if (!m_port)
        return {};
    // QSerialPort's bytes come first, so the order of arrival is kept.
    QByteArray bytes = m_port->readAll();
#ifdef Q_OS_UNIX
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(int(m_port->handle()), buffer, sizeof buffer);
        // Reads in 1024-byte chunks; only a full chunk leads to another read.
        if (n > 0) {
            bytes.append(buffer, int(n));
            if (size_t(n) < sizeof buffer)
                break; // that was all there was
            continue;
        }
        // A serial line in raw mode reads 0 bytes when nothing waits; only an error such
        // as EIO (the device went away) means the line is gone.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            m_failed = true;
        break;
    }
#endif
    return bytes;
}

bool SerialLine::waitForBytes(int ms)
{
    if (!m_port)
        return false;
    // Bytes that QSerialPort already holds count at once, without a system call.
    if (m_port->bytesAvailable() > 0)
        return true;
#ifdef Q_OS_UNIX
    pollfd p{int(m_port->handle()), POLLIN, 0};
    const int ready = ::poll(&p, 1, ms);
    // A hang-up (the adapter pulled, the other end of a pseudo-terminal closed) is reported
    // at once; what arrived before it can still be read.
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
        m_failed = true;
    // A hang-up with no data sets m_failed and returns false; a poll timeout or error also returns
    // false.
    return ready > 0 && (p.revents & POLLIN);
#else
    // Bytes that arrived during QSerialPort's wait count too.
    return m_port->waitForReadyRead(ms) || m_port->bytesAvailable() > 0;
#endif
}

void SerialLine::discardInput()
{
    if (!m_port)
        return;
#ifdef Q_OS_UNIX
    // Reading out what waits is much cheaper than a flush of the line discipline, which
    // waits for the kernel's worker.
    if (bytesWaiting() > 0)
        readAll();
#else
    // Elsewhere the buffered bytes are read away before the driver's input queue is cleared.
    m_port->readAll();
    m_port->clear(QSerialPort::Input);
#endif
}

bool SerialLine::write(const QByteArray& bytes, int timeoutMs)
{
    if (!m_port)
        return false;
#ifdef Q_OS_UNIX
    const int fd = int(m_port->handle());
    qsizetype done = 0;
    // Loops because write may take only part of the bytes; after EAGAIN or a zero write it waits
    // for room with poll.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // EAGAIN and EINTR are retried after the poll; any other error marks the line as failed.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            m_failed = true;
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        // timeoutMs applies to each wait for room, not to the whole write; a timeout returns false
        // without setting m_failed.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
    }
    return true;
#else
    // A partial hand-off to QSerialPort counts as failure.
    if (m_port->write(bytes) != bytes.size())
        return false;
    // Each wait has its own timeoutMs, and the loop runs until QSerialPort has passed every byte
    // to the driver.
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(timeoutMs))
            return false;
    }
    return true;
#endif
}

bool SerialLine::writeAndWait(const QByteArray& bytes, int timeoutMs)
{
    if (!write(bytes, timeoutMs))
        return false;
#ifdef Q_OS_UNIX
    // tcdrain blocks until the driver has sent the output, with no timeout of its own.
    return ::tcdrain(int(m_port->handle())) == 0;
#else
    return true;
#endif
}

void SerialLine::setRts(bool on)
{
    if (m_port)
        m_port->setRequestToSend(on);
}
