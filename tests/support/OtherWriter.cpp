/*
 * Provides test doubles for conditions outside the program. OtherWriter holds a transaction open
 * on a second connection from its own thread, and SmallDisk is a tmpfs that can be filled until
 * little or no space is left. OtherWriter's constructor blocks until the thread has begun holding
 * its changes or failed, so holding() and error() answer as soon as it returns. join, also run by
 * the destructor, waits for the commit or rollback.
 */
#include "OtherWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

OtherWriter::OtherWriter(const DatabaseLocation& where, const QStringList& statements, int holdMs,
                         bool commit)
{
    m_thread = std::thread([this, where, statements, holdMs, commit] {
        {
            QString error;
            Database db = Database::open(where, &error);
            // The first failing step stops the rest: each later statement runs only while step
            // still succeeds.
            Status step = db.isOpen() ? Status::success() : Status::failure(error);
            if (step && !db.transaction())
                step = Status::failure(db.lastError());
            for (const QString& sql : statements) {
                if (step)
                    step = db.exec(sql);
            }
            m_error = step.message;
            m_holding = bool(step);
            // m_started is stored after m_error and m_holding, so the constructor, polling it,
            // sees both.
            m_started = true;
            if (step) {
                QThread::msleep(holdMs);
                if (commit)
                    db.commit();
                else
                    db.rollback();
            }
            m_holding = false;
            db.close();
        }
    });
    while (!m_started)
        QThread::msleep(5);
}

void OtherWriter::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

OtherWriter::~OtherWriter()
{
    join();
}

SmallDisk::SmallDisk(int kilobytes)
{
    m_path = QDir::temp().filePath(QStringLiteral("plomar-disk-") +
                                   QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(m_path);
    const int done = QProcess::execute(
        QStringLiteral("mount"),
        {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
         QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), m_path});
    m_mounted = done == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});
    QDir(m_path).removeRecursively();
}

QString SmallDisk::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

void SmallDisk::fill(int freeKilobytes)
{
    QFile filling(filePath(QStringLiteral(".filling")));
    filling.open(QIODevice::Append);
    const QByteArray block(4096, 'x');
    // Blocks are appended until one is written short or cannot be flushed, that is, until the disk
    // is full.
    while (filling.write(block) == block.size() && filling.flush()) {
    }
    filling.close();
    if (freeKilobytes > 0)
        filling.resize(qMax<qint64>(0, (filling.size() / 4096 - (freeKilobytes + 3) / 4) * 4096));
}

void SmallDisk::empty()
{
    QFile::remove(filePath(QStringLiteral(".filling")));
}

QStringList SmallDisk::files() const
{
    QStringList names = QDir(m_path).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral(".filling"));
    return names;
}
