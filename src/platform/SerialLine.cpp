#include "SerialLine.h"

#include <QSerialPort>
#include <QtGlobal>

QString ComPortDevice(int portNumber)
{
    const QByteArray overrideName = "PLOMAR_COM" + QByteArray::number(portNumber);
    const QString overridden = qEnvironmentVariable(overrideName.constData());
    if (!overridden.isEmpty())
        return overridden;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

SerialLine::SerialLine() = default;
SerialLine::~SerialLine() = default;

bool SerialLine::open(const QString& device, QString* error)
{
    close();
    m_device = device;
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(device);
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->setReadBufferSize(0);
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(device, m_port->errorString());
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
    return !m_port || m_port->error() == QSerialPort::ResourceError;
}

qint64 SerialLine::bytesWaiting() const
{
    return m_port ? m_port->bytesAvailable() : 0;
}

QByteArray SerialLine::readAll()
{
    return m_port ? m_port->readAll() : QByteArray();
}

bool SerialLine::waitForBytes(int ms)
{
    if (!m_port)
        return false;
    if (m_port->bytesAvailable() > 0)
        return true;
    return m_port->waitForReadyRead(ms) || m_port->bytesAvailable() > 0;
}

void SerialLine::discardInput()
{
    if (!m_port)
        return;
    m_port->readAll();
    m_port->clear(QSerialPort::Input);
}

bool SerialLine::writeAndWait(const QByteArray& bytes, int timeoutMs)
{
    if (!m_port || m_port->write(bytes) != bytes.size())
        return false;
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(timeoutMs))
            return false;
    }
    return true;
}

void SerialLine::setRts(bool on)
{
    if (m_port)
        m_port->setRequestToSend(on);
}
