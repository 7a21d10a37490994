// One status exchange through the driver and the clock emulator over a pseudo-terminal,
// against writing the same request bytes and reading the same reply bytes back over a
// bare pseudo-terminal pair with an echoing peer process.
#include "platform/junior/Framing.h"
#include "platform/junior/Junior.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// The status request payload, used unchanged by the driver exchange and, wrapped in a request
// frame, by the bare client.
const std::array<std::uint8_t, 5> kStatus = {0x6C, 0x82, 0x50, 0x01, 0x00};

// Runs the given number of exchanges through junior::WinOmnira and returns the mean seconds per
// exchange; the first nonzero result stops the loop and returns -1, which callers read as failure.
double driverRoundTrip(int runs)
{
    std::array<std::uint8_t, 129> reply{};
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) {
        const int result = junior::WinOmnira(1, 1, 1000, kStatus.data(), reply.data());
        if (result != 0) {
            std::fprintf(stderr, "exchange failed: %d\n", result);
            return -1; // the caller ends its helpers before it stops
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// Makes one untimed exchange to learn the reply length: byte 3 of the reply plus 5 plus the
// framing overhead; for example a byte 3 of 10 gives 15 + Overhead bytes.
int replyFrameSize()
{
    std::array<std::uint8_t, 129> reply{};
    junior::WinOmnira(1, 1, 1000, kStatus.data(), reply.data());
    return reply[3] + 5 + Framing::Overhead;
}

// Loops because a read on a terminal may return fewer bytes than asked; returns false on end of
// file or error, even after part of the data arrived.
bool readExactly(int fd, char* buffer, int size)
{
    int got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size_t(size - got));
        if (n <= 0)
            return false;
        got += int(n);
    }
    return true;
}

// A bare pseudo-terminal pair with a peer process that answers every request.
struct RawLine {
    // The parent's end of the pair, used for every write and read in roundTrip.
    int slave = -1;
    // The child process holding the master end; the destructor signals and reaps it.
    pid_t peer = -1;
    int requestSize = 0, replySize = 0;
    // Only the byte counts matter here: request stays all zeros, and the reply bytes are read and
    // never checked.
    std::array<char, 512> request{}, reply{};

    RawLine(int requestBytes, int replyBytes);
    ~RawLine();
    double roundTrip(int runs);
};

RawLine::RawLine(int requestBytes, int replyBytes)
    : requestSize(requestBytes), replySize(replyBytes)
{
    int master = -1;
    // Any failure to get a pseudo-terminal ends the whole program with status 1.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        std::exit(1);
    // Raw mode stops the terminal line discipline from echoing, translating or line-buffering
    // bytes, so each write reaches the peer as is and byte counts match.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    peer = ::fork();
    // In the child: it closes the slave, reads exactly requestSize bytes at a time and writes back
    // replySize bytes from the same buffer; _exit skips the parent's exit handlers and
    // destructors.
    if (peer == 0) {
        ::close(slave);
        std::array<char, 512> buffer{};
        while (readExactly(master, buffer.data(), requestSize)) {
            if (::write(master, buffer.data(), size_t(replySize)) != replySize)
                _exit(1);
        }
        _exit(0);
    }
    ::close(master);
}

// SIGTERM ends the child's read loop; waitpid reaps it before the slave end is closed.
RawLine::~RawLine()
{
    ::kill(peer, SIGTERM);
    ::waitpid(peer, nullptr, 0);
    ::close(slave);
}

// Each run writes the whole request and waits for the whole reply; a short write or a failed read
// ends the program.
double RawLine::roundTrip(int runs)
{
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) {
        if (::write(slave, request.data(), size_t(requestSize)) != requestSize ||
            !readExactly(slave, reply.data(), replySize))
            std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// The request frame written and the reply frame read with bare system calls, against the
// emulator: what the emulator costs, without the driver.
double bareClientRoundTrip(const QByteArray& device, int runs, int replySize)
{
    // Opens the emulator's own device, so the emulator's cost is measured without the driver; the
    // same raw mode as the bare pair is set.
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    Framing::Frame frame;
    frame.type = Framing::Request;
    frame.flags = 1;
    frame.payload = QByteArray(reinterpret_cast<const char*>(kStatus.data()), int(kStatus.size()));
    // The same status payload as the driver sends, framed as a request with flags 1; replySize
    // from replyFrameSize makes each read wait for the whole reply frame.
    const QByteArray request = Framing::Encode(frame);
    std::array<char, 512> reply{};
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) {
        if (::write(fd, request.constData(), size_t(request.size())) != request.size() ||
            !readExactly(fd, reply.data(), replySize))
            std::exit(1);
    }
    ::close(fd);
    return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// Takes the values by value so the caller's order is left alone; with an even count it returns the
// upper middle, for example index 2 of 4; with 15 blocks it is index 7.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Runs default to 2000, giving 2000 / 15 = 133 exchanges a block.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    QProcess emulator;
    emulator.start(CLOCK_EMULATOR_BINARY, {});
    if (!emulator.waitForStarted() || !emulator.waitForReadyRead(10000))
        return 1;
    const QByteArray device = emulator.readLine().trimmed();
    qputenv("PLOMAR_COM1", device);

    // Measured before the bare pair is built, so both sides move the same number of bytes.
    const int replyFrame = replyFrameSize();
    const int requestFrame = int(kStatus.size()) + Framing::Overhead;
    RawLine bare(requestFrame, replyFrame);
    // Blocks of each in turn, so that both see the same machine.
    const int blocks = 15, perBlock = std::max(1, runs / blocks);
    // Untimed warm-up runs of both.
    driverRoundTrip(50);
    bare.roundTrip(50);
    std::vector<double> driverTimes, rawTimes, clientTimes;
    // Driver, bare pair and bare client take turns each block, so load on the machine falls on all
    // three alike.
    for (int b = 0; b < blocks; ++b) {
        driverTimes.push_back(driverRoundTrip(perBlock));
        rawTimes.push_back(bare.roundTrip(perBlock));
        clientTimes.push_back(bareClientRoundTrip(device, perBlock, replyFrame));
    }
    const double driver = median(driverTimes), raw = median(rawTimes), client = median(clientTimes);
    // Closes the driver's ports on the first emulator before it is stopped and the paced
    // emulator's device is put in PLOMAR_COM1.
    junior::CloseAll();
    emulator.terminate();
    emulator.waitForFinished();
    std::printf("status exchange round trip: driver and emulator %.1f us, bare pseudo-terminal "
                "%.1f us (%d + %d bytes), ratio %.2f (goal <= 1.50)\n",
                driver * 1e6, raw * 1e6, requestFrame, replyFrame, driver / raw);
    std::printf("  of which the emulator: bare system calls against it %.1f us\n", client * 1e6);

    // What a user feels: the same exchange against the emulator paced like a 9600-baud line,
    // against the time its bytes need on that line.
    QProcess paced;
    paced.start(CLOCK_EMULATOR_BINARY, {"--pace", "9600"});
    if (!paced.waitForStarted() || !paced.waitForReadyRead(10000))
        return 1;
    qputenv("PLOMAR_COM1", paced.readLine().trimmed());
    // At least 20 runs, for example 2000 / 40 = 50, since each paced exchange takes milliseconds
    // rather than microseconds.
    const int pacedRuns = std::max(20, runs / 40);
    driverRoundTrip(5);
    const double onTheLine = driverRoundTrip(pacedRuns);
    // A negative figure from either phase means an exchange failed.
    if (onTheLine < 0 || driver < 0) {
        paced.kill();
        return 1;
    }
    // Bytes times 10 bits over 9600 baud, for example 40 bytes give 400 / 9600 = 41.7 ms.
    const double wire = (requestFrame + replyFrame) * 10.0 / 9600.0;
    junior::CloseAll();
    paced.terminate();
    paced.waitForFinished();
    std::printf(
        "status exchange on a 9600-baud line: %.2f ms; its %d bytes need %.2f ms on the line, "
        "ratio %.3f; the driver's own cost (%.1f us above) is %.1f%% of the line time\n",
        onTheLine * 1e3, requestFrame + replyFrame, wire * 1e3, onTheLine / wire, driver * 1e6,
        100.0 * driver / wire);
    return 0;
}
