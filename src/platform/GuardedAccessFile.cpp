/*
 * Reads an Access file through AccessFile in a forked child that runs under address-space and CPU
 * limits, then rebuilds its contents in the parent from a temporary dump file. The child writes
 * the dump through one QDataStream in this order: the marker, whether the file opened and the open
 * error; then the version and the table list; then, per table, its name, columns, read flag,
 * failure text and rows. open() reads the dump back in that same order, so both sides must change
 * together. While waiting, the parent drains the child's stdout and stderr from a pipe, and turns
 * a kill, a signal or a nonzero exit into a message. rows() then serves the stored rows from
 * memory.
 */
#include "platform/GuardedAccessFile.h"

#include "platform/AccessFile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// open() reads this back first; a dump that does not start with it is reported as unreadable and
// is not parsed further.
constexpr quint32 kMagic = 0x504c4d44;   // what the child writes first
// Output past this many bytes is still read from the pipe, then dropped.
constexpr int kWarningBytes = 64 * 1024; // of the child's warnings, what is kept

// In the child: the file read whole into the dump, then gone without running anything of the
// parent's.
[[noreturn]] void readInChild(const QString& path, const QString& dump,
                              const GuardedAccessFile::Limits& limits)
{
    // RLIMIT_AS caps the child's whole address space, so allocations beyond memoryBytes fail in
    // the child only.
    rlimit memory{rlim_t(limits.memoryBytes), rlim_t(limits.memoryBytes)};
    setrlimit(RLIMIT_AS, &memory);
    // The soft limit sends SIGXCPU after limits.seconds of CPU time, which open() reports as a
    // timeout; the hard limit one second later kills the child outright.
    rlimit seconds{rlim_t(limits.seconds), rlim_t(limits.seconds + 1)};
    setrlimit(RLIMIT_CPU, &seconds);
    QFile out(dump);
    // Exit codes 3 and 4 are not told apart by open(); any nonzero exit gets the same message.
    if (!out.open(QIODevice::WriteOnly))
        _exit(3);
    QDataStream stream(&out);
    QString error;
    const auto access = AccessFile::open(path, &error);
    // The header goes out even when the open fails, so the parent can show AccessFile's own error
    // text.
    stream << kMagic << bool(access) << error;
    if (access) {
        stream << access->version() << access->tables();
        for (const QString& table : access->tables()) {
            QList<QVariantList> rows;
            QString why;
            // A table that fails partway is still written, with the rows gathered so far, the
            // false flag and the reason.
            const bool read = access->rows(
                table,
                [&rows](const QVariantList& r) {
                    rows << r;
                    return true;
                },
                &why);
            stream << table << access->columns(table) << read << why << rows;
        }
    }
    out.close();
    // _exit skips the static destructors and exit handlers copied from the parent; a stream error,
    // such as a full disk, becomes exit code 4.
    _exit(stream.status() == QDataStream::Ok ? 0 : 4);
}

} // namespace

std::unique_ptr<GuardedAccessFile> GuardedAccessFile::open(const QString& path, QString* error,
                                                           Limits limits)
{
    // The temporary file provides a unique name; it is removed when dump leaves scope, after the
    // parent has read it. The child leaves by _exit, so its copy is never destroyed.
    QTemporaryFile dump;
    if (!dump.open()) {
        *error = QStringLiteral("A place to read %1 into cannot be made.").arg(path);
        return nullptr;
    }
    dump.close();
    int warnings[2];
    if (pipe(warnings) != 0) {
        *error = QStringLiteral("%1 cannot be read (no pipe).").arg(path);
        return nullptr;
    }
    const pid_t child = fork();
    if (child < 0) {
        ::close(warnings[0]);
        ::close(warnings[1]);
        *error = QStringLiteral("%1 cannot be read (no process).").arg(path);
        return nullptr;
    }
    // In the child, stdout and stderr now point into the pipe, so a library's console output
    // reaches the parent's message; readInChild does not return.
    if (child == 0) {
        ::close(warnings[0]);
        dup2(warnings[1], STDERR_FILENO);
        dup2(warnings[1], STDOUT_FILENO);
        readInChild(path, dump.fileName(), limits);
    }
    ::close(warnings[1]);
    // Non-blocking, so the inner read loop ends once the pipe is empty instead of stalling the
    // wait.
    fcntl(warnings[0], F_SETFL, O_NONBLOCK);
    // The child's warnings are read as they come (so it never blocks on a full pipe), the
    // first of them kept; it is stopped when its time is up.
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    bool ended = false, killed = false;
    while (!ended) {
        // The 50 ms timeout bounds how often the exit and the clock are checked when the child
        // prints nothing.
        pollfd p{warnings[0], POLLIN, 0};
        ::poll(&p, 1, 50);
        char buffer[4096];
        ssize_t n;
        // Drains everything available each round. Example: with 65,000 bytes kept, a 4096-byte
        // chunk adds only 536.
        while ((n = ::read(warnings[0], buffer, sizeof buffer)) > 0) {
            if (said.size() < kWarningBytes)
                said.append(buffer, int(qMin<ssize_t>(n, kWarningBytes - said.size())));
        }
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended && QCoreApplication::instance())
            QCoreApplication::processEvents(); // a window waiting on it still paints
        // A wall-clock limit beside RLIMIT_CPU: it also catches a child that waits without using
        // CPU.
        if (!ended && clock.elapsed() > qint64(limits.seconds) * 1000) {
            ::kill(child, SIGKILL);
            // Reaps the killed child, so no zombie remains.
            waitpid(child, &status, 0);
            ended = killed = true;
        }
    }
    ::close(warnings[0]);
    // The first three non-empty lines of the caught output are appended to the message.
    auto fail = [&](const QString& why) {
        const QStringList lines =
            QString::fromLocal8Bit(said).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        *error = why + (lines.isEmpty() ? QString()
                                        : QStringLiteral("\n\nThe reader said: %1")
                                              .arg(lines.mid(0, 3).join(QLatin1Char('\n'))));
        return nullptr;
    };
    if (killed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        return fail(
            QStringLiteral(
                "%1 could not be read within %2 s: the file is damaged. Nothing was imported.")
                .arg(path)
                .arg(limits.seconds));
    // Any other signal, such as SIGSEGV or the SIGKILL of the hard CPU limit, and any nonzero exit
    // code end here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail(
            QStringLiteral(
                "%1 could not be read (the reader ran out of memory or broke off): the file is "
                "damaged. Nothing was imported.")
                .arg(path));
    QFile in(dump.fileName());
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 could not be read.").arg(path));
    QDataStream stream(&in);
    quint32 magic = 0;
    bool opened = false;
    QString why;
    stream >> magic >> opened >> why;
    if (magic != kMagic || stream.status() != QDataStream::Ok)
        return fail(QStringLiteral("%1 could not be read.").arg(path));
    // The reader's own message is passed on, without the caught output.
    if (!opened) {
        *error = why;
        return nullptr;
    }
    std::unique_ptr<GuardedAccessFile> file(new GuardedAccessFile);
    // The loop count comes from m_tables, so exactly one record per listed name is read.
    stream >> file->m_version >> file->m_tables;
    for (int i = 0; i < file->m_tables.size(); ++i) {
        QString table, failure;
        QStringList columns;
        bool read = false;
        QList<QVariantList> rows;
        stream >> table >> columns >> read >> failure >> rows;
        // If a name is listed twice, only its last record is kept in the hashes.
        file->m_columns.insert(table, columns);
        file->m_rows.insert(table, rows);
        // Failed tables keep their columns and partial rows, but rows() reports the failure
        // without serving those rows.
        if (!read)
            file->m_failed.insert(table, failure);
    }
    // QDataStream stops reading after its first error, so a truncated dump is caught by this
    // single check.
    if (stream.status() != QDataStream::Ok)
        return fail(QStringLiteral("%1 could not be read.").arg(path));
    return file;
}

// Calls take on each stored row in order until it returns false; stopping early still returns
// true.
bool GuardedAccessFile::rows(const QString& table,
                             const std::function<bool(const QVariantList&)>& take, QString* error)
{
    if (m_failed.contains(table)) {
        if (error)
            *error = m_failed.value(table);
        return false;
    }
    if (!m_tables.contains(table)) {
        if (error)
            *error = QStringLiteral("The table %1 cannot be read.").arg(table);
        return false;
    }
    for (const QVariantList& row : m_rows.value(table)) {
        if (!take(row))
            break;
    }
    return true;
}
