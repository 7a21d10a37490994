/*
 * Lines arrive from standard input or a named pipe, read one byte at a time by a detached thread
 * that queues every completed line under a mutex and wakes any waiter. take() is the consumer
 * side: it waits a bounded time only when the queue is empty, then hands over the whole queue at
 * once.
 */
#include "Keyboard.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

bool Keyboard::start(const QString& path)
{
    int fd = STDIN_FILENO;
    if (!path.isEmpty()) {
        const QByteArray name = path.toLocal8Bit();
        // A file already at the path is opened as it is; mkfifo runs only when nothing is there,
        // and failing either step makes start() return false.
        if (::access(name.constData(), F_OK) != 0 && ::mkfifo(name.constData(), 0600) != 0)
            return false;
        // Opened for writing too, so that the pipe never reports its end.
        fd = ::open(name.constData(), O_RDWR);
        if (fd < 0)
            return false;
    }
    // The detached thread keeps this and the descriptor for as long as reads succeed, so the
    // Keyboard must outlive it.
    std::thread([this, fd] {
        std::string line;
        char c;
        while (::read(fd, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
            line.clear();
            m_arrived.notify_all();
        }
    }).detach();
    return true;
}

std::deque<std::string> Keyboard::take(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // With ms of zero or less, or with lines already queued, take() returns at once without
    // waiting.
    if (m_lines.empty() && ms > 0)
        m_arrived.wait_for(lock, std::chrono::milliseconds(ms),
                           [this] { return !m_lines.empty(); });
    std::deque<std::string> lines;
    // Swapping hands every queued line to the caller and leaves the queue empty for the reader
    // thread.
    lines.swap(m_lines);
    return lines;
}
