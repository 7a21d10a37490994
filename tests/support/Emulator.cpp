/*
 * Starts the clock emulator as a child process with its transcript in a private temporary folder,
 * learns the pseudo-terminal it serves from its first output line, and points PLOMAR_COM<port> at
 * it (or at the --link path) for the program under test. The other methods type at it, end or kill
 * it, and read the transcript back. stop, which the destructor also runs, unsets the same
 * variable.
 */
#include "Emulator.h"

#include "platform/junior/Junior.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

Emulator::Emulator(const QStringList& arguments, int port) : m_port(port)
{
    const QString transcript = QDir(m_dir.path()).filePath("transcript.txt");
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(CLOCK_EMULATOR_BINARY, QStringList{"--transcript", transcript} + arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return;
    }
    // The device is the first full line on standard output. If none comes within ten seconds,
    // standard error becomes the error and the device stays empty, so started() is false.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000)) {
            m_error = QString::fromLocal8Bit(m_process.readAllStandardError());
            return;
        }
    }
    m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    // With --link the port is pointed at the link, as a user would.
    const int link = arguments.indexOf("--link");
    const QString portPath = link >= 0 ? arguments.value(link + 1) : m_device;
    // For port 2 this sets PLOMAR_COM2.
    qputenv(QByteArray("PLOMAR_COM") + QByteArray::number(port), portPath.toLocal8Bit());
}

Emulator::~Emulator()
{
    stop();
}

void Emulator::stop()
{
    junior::CloseAll();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    qunsetenv(QByteArray("PLOMAR_COM" + QByteArray::number(m_port)).constData());
}

void Emulator::closeInput()
{
    m_process.closeWriteChannel();
}

qint64 Emulator::cpuMilliseconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's name (which may hold spaces) in parentheses.
    const QList<QByteArray> fields = stat.readAll().split(')').constLast().trimmed().split(' ');
    // After ')' the first field is the state, field 3 of the file, so indices 11 and 12 are fields
    // 14 and 15. For example, 250 ticks at 100 ticks a second give 2500 ms.
    const qint64 ticks =
        fields.value(11).toLongLong() + fields.value(12).toLongLong(); // utime, stime
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

void Emulator::pull()
{
    m_process.kill(); // the program's port stays open: it sees the line hang up
    m_process.waitForFinished(5000);
}

void Emulator::type(const QString& line)
{
    m_process.write(line.toLatin1() + '\n');
    m_process.waitForBytesWritten(1000);
}

QStringList Emulator::transcript() const
{
    QFile file(QDir(m_dir.path()).filePath("transcript.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList Emulator::received(bool withFlags) const
{
    QStringList frames;
    for (QString line : transcript()) {
        line = line.section("] ", 1); // drop the time
        if (!line.startsWith("RX flags="))
            continue;
        // From "RX flags=X 6C 82" this takes X (mid(6) drops "flags=") and the payload "6C 82".
        const QString flags = line.section(' ', 1, 1).mid(6);
        const QString payload = line.section(' ', 2);
        frames << (withFlags ? flags + ": " + payload : payload);
    }
    return frames;
}
