#pragma once

#include "platform/Database.h"

#include <QStringList>
#include <atomic>
#include <thread>

// Another program (or PC) writing to the database: on a thread of its own, with a connection
// of its own, it runs statements in one transaction, holds it, and after holdMs commits it
// (or rolls it back). The constructor returns once the transaction holds its changes.
class OtherWriter
{
public:
    OtherWriter(const DatabaseLocation& where, const QStringList& statements, int holdMs,
                bool commit);
    ~OtherWriter();
    bool holding() const { return m_holding; }
    QString error() const { return m_error; }
    void join();

private:
    std::thread m_thread;
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_started{false};
    QString m_error;
};

// A disk that can be filled: a small tmpfs mounted for the test (root only; skipped where
// mounting is not allowed).
class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();
    bool mounted() const { return m_mounted; }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const;
    // Fills the disk, then frees about freeKilobytes of it again.
    void fill(int freeKilobytes = 0);
    void empty(); // removes the filling
    QStringList files() const;

private:
    QString m_path;
    bool m_mounted = false;
};
