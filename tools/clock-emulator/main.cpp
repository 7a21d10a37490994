// The clock emulator: a racing clock with its antenna on a pseudo-terminal, speaking the
// driver's frames (docs/clock-link-framing.md). A test peer and a demo for PLOMAR.
#include "ClockModel.h"
#include "Keyboard.h"
#include "LanguageStream.h"
#include "ValdarDialogue.h"
#include "platform/junior/AnsiText.h"
#include "platform/junior/Framing.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace
{

// Set only by the signal handler; the read loop and both chip waits check it to stop.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

class Emulator
{
public:
    Keyboard keyboard;
    ClockModel model;
    QFile transcript;
    QString memoryPath;
    int masterFd = -1;
    int slaveFd = -1;
    int baud = 0; // 0: as fast as the pseudo-terminal goes
    int chipWaitMs = 300;
    // Fault-injection budgets from the command line; each take() spends one unit for a matching
    // packet code, and a budget parsed from an absent option has nothing to spend.
    Budget busy, silent, garbage, badChecksum, empty, falseStart, valdarRefuse, shortReply;
    bool valdarSilent = false;
    // Decremented only while positive, so -1 stays unlimited and 0 silences the Valdar dialogue
    // for good.
    int valdarAnswers = -1; // answers left before it falls silent (-1: no limit)
    std::unique_ptr<ValdarDialogue> valdar;
    LanguageStream language;
    // The club antenna box: packets for the clock that travel through it (direct flag 0)
    // reach the clock only between the antenna open (CA) and close (CB) commands.
    bool boxOpen = false;
    // Filled from repeated --refuse options; a listed code is answered with its status for every
    // packet, without ever reaching the model.
    QMap<int, int> refusals; // command code -> status
    Framing::Reader reader;

    // The timer starts with the emulator, so transcript stamps count from construction.
    explicit Emulator(ClockModel::Type type) : model(type) { uptime.start(); }

    QElapsedTimer uptime;

    // Each line starts with the milliseconds since the emulator started, in brackets.
    void log(const QString& line)
    {
        if (!transcript.isOpen())
            return;
        // The elapsed milliseconds are right-aligned in seven columns; the flush after each line
        // keeps the file current when the process is killed.
        transcript.write(QStringLiteral("[%1] ").arg(uptime.elapsed(), 7).toLatin1() +
                         line.toLatin1() + '\n');
        transcript.flush();
    }

    // With --pace, the request has taken its time on a real line of that speed before the
    // reply can begin, and the reply leaves one character time per byte. Sleeping ends a
    // little early and the last stretch is waited out, so the timing does not drift.
    std::chrono::steady_clock::time_point requestDone;
    int requestBytes = 0;

    // Sleeps until one millisecond before the deadline and busy-waits the rest, because
    // sleep_until may wake late; a deadline already passed returns at once.
    static void waitUntil(std::chrono::steady_clock::time_point when)
    {
        using namespace std::chrono;
        const auto early = when - milliseconds(1);
        if (steady_clock::now() < early)
            std::this_thread::sleep_until(early);
        while (steady_clock::now() < when) {
        }
    }

    void writePaced(const QByteArray& bytes)
    {
        if (baud <= 0) {
            writeAll(bytes);
            return;
        }
        using namespace std::chrono;
        // Ten bit times per character: at 9600 baud this is 1041 microseconds.
        const auto charTime = microseconds(qint64(10.0 * 1e6 / baud));
        // The reply's line time starts after the request's own bytes: a 20-byte request at 9600
        // baud puts the first reply byte about 20.8 ms after the request was taken.
        const auto start = requestDone + charTime * requestBytes;
        // Handed over about every 10 ms, each part at its own time on the line.
        const int chunk = qMax(1, baud / 1000);
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            const QByteArray part = bytes.mid(at, chunk);
            // Each part goes out once its last byte would have crossed the real line, so the
            // timing stays tied to start rather than adding up per write.
            waitUntil(start + charTime * (at + part.size())); // once its bytes have crossed
            writeAll(part);
        }
    }

    // Faults are applied in this order: a damaged final byte, then junk in front, then the false
    // start in front of that, so on the line the false start comes first. Each budget is spent
    // only when its own code matches.
    void send(Framing::Frame frame, int code)
    {
        QByteArray bytes = Framing::Encode(frame);
        if (badChecksum.take(code)) {
            // XOR with 0x5A alters the last byte of the encoded frame, which always changes it.
            bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5A);
            log(QStringLiteral("TX-DAMAGED %1").arg(hex(frame.payload)));
        } else {
            log(QStringLiteral("TX %1").arg(hex(frame.payload)));
        }
        if (garbage.take(code)) {
            QByteArray junk;
            for (int i = 0; i < 12; ++i)
                junk.append(char(QRandomGenerator::global()->bounded(256)));
            // The fourth junk byte is made a frame start, so the receiver must resynchronise
            // inside the junk.
            junk[3] = char(Framing::Sof); // a false frame start among the junk
            bytes.prepend(junk);
            log(QStringLiteral("TX-GARBAGE %1").arg(hex(junk)));
        }
        if (falseStart.take(code)) {
            // A frame start with a plausible header whose frame never comes: the reply that
            // follows is swallowed by it until the receiver gives the start up.
            const QByteArray stray = QByteArray::fromHex("A55200000040");
            bytes.prepend(stray);
            log(QStringLiteral("TX-FALSE-START %1").arg(hex(stray)));
        }
        writePaced(bytes);
    }

    // Retries a full or interrupted line after polling up to 50 ms for room; any other write error
    // drops the rest of the bytes without a report.
    void writeAll(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(masterFd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    pollfd p{masterFd, POLLOUT, 0};
                    ::poll(&p, 1, 50);
                    continue;
                }
                return;
            }
            done += n;
        }
    }

    // Saves only when a memory file was given and the model reports a change. The change flag is
    // cleared even after a failed save, so a failure is reported once, not on every packet.
    void saveMemory()
    {
        if (memoryPath.isEmpty() || !model.changed())
            return;
        QString error;
        if (!model.save(memoryPath, &error))
            std::fprintf(stderr, "clock-emulator: memory not saved: %s\n", qPrintable(error));
        model.clearChanged();
    }

    void handleFrame(const Framing::Frame& frame)
    {
        if (frame.type != Framing::Request)
            return;
        // The command code is the third payload byte; a shorter payload gives -1, which only
        // budgets without a code match.
        const int code = frame.payload.size() > 2 ? std::uint8_t(frame.payload.at(2)) : -1;
        log(QStringLiteral("RX flags=%1 %2").arg(frame.flags).arg(hex(frame.payload)));
        requestDone = std::chrono::steady_clock::now();
        // Kept for writePaced, which counts the whole request frame, overhead included, as line
        // time before the reply.
        requestBytes = int(frame.payload.size()) + Framing::Overhead;
        // This check comes before the box check, so a packet dropped by the closed box can still
        // spend the no-answer budget.
        if (silent.take(code)) {
            log(QStringLiteral("NO-ANSWER"));
            return;
        }
        // A packet counts as for the clock when its second byte is 0x82; with flags 0 it has come
        // through the box.
        const bool forClock = frame.payload.size() > 1 && std::uint8_t(frame.payload.at(1)) == 0x82;
        if (forClock && frame.flags == 0 && !boxOpen) {
            log(QStringLiteral("NO-ANSWER box closed"));
            return;
        }
        // The box state changes only after the closed-box check, so a close command arriving while
        // the box is open is still answered.
        if (code == 0xCA)
            boxOpen = true;
        if (code == 0xCB)
            boxOpen = false;
        Framing::Frame out;
        out.type = Framing::Reply;
        out.seq = frame.seq;
        // The forced replies below are tried in this order and each returns before the model is
        // consulted, so they never change the clock's memory. Byte 4 of each payload is the
        // status: 0 here with no data after it.
        if (empty.take(code)) {
            out.payload = QByteArray("\x6C\x82", 2) + char(code) + char(0) + char(0);
            send(out, code);
            return;
        }
        if (shortReply.take(code)) {
            // A whole frame, its checksum right, that ends before its status byte.
            out.payload = QByteArray("\x6C\x82", 2);
            send(out, code);
            return;
        }
        if (busy.take(code)) {
            out.payload = QByteArray("\x6C\x82", 2) + char(code) + char(0) + char(2);
            send(out, code);
            return;
        }
        if (refusals.contains(code)) {
            out.payload =
                QByteArray("\x6C\x82", 2) + char(code) + char(0) + char(refusals.value(code));
            send(out, code);
            return;
        }
        // No answer means a chip read with no chip waiting; waitForChip gives either the read's
        // answer or the no-chip reply.
        std::optional<QByteArray> answer = model.answer(frame.payload);
        if (!answer)
            answer = waitForChip(frame.payload);
        saveMemory();
        out.payload = *answer;
        send(out, code);
        // The language command accepted: the clock's texts follow as a stream.
        if (code == 0xF0 && out.payload.size() > 4 && out.payload.at(4) == 0)
            language.begin();
    }

    // The Valdar antenna: a chip of the script or a typed one, waited for a little.
    std::optional<QByteArray> antennaChip()
    {
        // Typed lines already queued are moved into the model first, without waiting.
        takeTyped(0);
        QElapsedTimer waited;
        waited.start();
        // Waits at most chipWaitMs in all, each wait for the time still left; returns at once when
        // a chip is already waiting.
        while (!model.chipWaiting() && !g_stop && waited.elapsed() < chipWaitMs)
            takeTyped(int(chipWaitMs - waited.elapsed()));
        return model.takeChip();
    }

    // A chip read with no chip in front of the antenna: typed chips may still come.
    QByteArray waitForChip(const QByteArray& packet)
    {
        // Polls typed lines for up to chipWaitMs; as soon as one makes a chip wait, the same
        // packet is answered again by the model.
        QElapsedTimer waited;
        waited.start();
        while (!g_stop) {
            const qint64 left = chipWaitMs - waited.elapsed();
            if (left <= 0)
                break;
            takeTyped(int(left));
            if (model.chipWaiting())
                return *model.answer(packet);
        }
        log(QStringLiteral("CHIP none"));
        return model.noChipReply();
    }

    void takeTyped(int waitMs)
    {
        for (const std::string& line : keyboard.take(waitMs))
            addChipLine(QString::fromStdString(line), true);
    }

    bool addChipLine(const QString& raw, bool typed = false)
    {
        // Everything from the first # on is a comment; blank and comment-only lines are accepted
        // and add nothing.
        const QString line = raw.section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            return true;
        if (line.compare(QLatin1String("same"), Qt::CaseInsensitive) == 0) {
            model.presentSameChip(typed);
            return true;
        }
        if (line.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
            model.presentNoChip(typed);
            return true;
        }
        const QByteArray code = QByteArray::fromHex(line.toLatin1());
        // Both checks are needed: "01 02 03 04 05" decodes to five bytes but has 14 characters, so
        // it is rejected.
        if (line.size() != 10 || code.size() != 5) {
            std::fprintf(stderr, "clock-emulator: not a chip code (10 hex digits): %s\n",
                         qPrintable(line));
            return false;
        }
        model.presentChip(code, typed);
        return true;
    }

    // Opens a master pseudo-terminal and hands back the slave's device path; any failing step
    // returns false with errno set for the caller's message.
    bool openPty(const QString& link, QString* path)
    {
        masterFd = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (masterFd < 0 || ::grantpt(masterFd) != 0 || ::unlockpt(masterFd) != 0)
            return false;
        *path = QString::fromLocal8Bit(::ptsname(masterFd));
        // Keep the slave side open so the line survives the program closing its port.
        slaveFd = ::open(::ptsname(masterFd), O_RDWR | O_NOCTTY);
        if (slaveFd < 0)
            return false;
        // The slave starts in raw mode at 9600 baud, so no line discipline changes bytes in either
        // direction.
        termios raw{};
        ::tcgetattr(slaveFd, &raw);
        ::cfmakeraw(&raw);
        ::cfsetispeed(&raw, B9600);
        ::cfsetospeed(&raw, B9600);
        ::tcsetattr(slaveFd, TCSANOW, &raw);
        if (!link.isEmpty()) {
            ::unlink(link.toLocal8Bit().constData());
            if (::symlink(::ptsname(masterFd), link.toLocal8Bit().constData()) != 0)
                return false;
        }
        return true;
    }

    // Reads the line until a signal sets g_stop; returns 1 on a read error other than EINTR or EIO
    // and 0 on a stop, after a last save.
    int run()
    {
        char buffer[1024];
        while (!g_stop) {
            const ssize_t n = ::read(masterFd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // The read keeps failing with EIO while nothing is on the line side, so it is
                // retried every 50 ms.
                if (errno == EIO) { // nobody on the line side
                    QThread::msleep(50);
                    continue;
                }
                return 1;
            }
            QByteArray chunk(buffer, int(n));
            // An open language stream gets bytes before anything else; the bytes after its closing
            // ESC fall through to the dialogue or frame handling below.
            if (language.active()) {
                log(QStringLiteral("LANGUAGE RX %1").arg(hex(chunk)));
                chunk = language.feed(
                    chunk, [this](const QList<QByteArray>& texts) { model.setLanguage(texts); },
                    [this](const QString& line) { log(line); });
                saveMemory();
                if (chunk.isEmpty())
                    continue;
            }
            // The Valdar clock's own dialogue begins with ESC; frames begin with A5.
            if (valdar->busy() || (!reader.inFrame() && chunk.startsWith('\x1b'))) {
                // With --pace, an answer begins once the bytes before it have crossed the line.
                requestDone = std::chrono::steady_clock::now();
                // The chunk's own size stands for the request's bytes when --pace times the
                // answers.
                requestBytes = int(chunk.size());
                valdar->feed(
                    chunk,
                    [this](const QByteArray& answer) {
                        // Answers dropped here still let the dialogue move on, since its state
                        // changes regardless of whether the answer left.
                        if (valdarSilent || valdarAnswers == 0) {
                            log(QStringLiteral("NO-ANSWER"));
                            return;
                        }
                        if (valdarAnswers > 0)
                            --valdarAnswers;
                        // The model is saved before the answer goes out, so an acknowledged record
                        // is already on disk.
                        saveMemory(); // stored before it is acknowledged
                        log(QStringLiteral("VALDAR TX %1").arg(hex(answer)));
                        writePaced(answer);
                    },
                    [this](int code) { return valdarRefuse.take(code); },
                    [this](const QString& line) { log(line); }, [this]() { return antennaChip(); });
                // A second save after the whole chunk keeps records stored in steps that sent no
                // answer.
                saveMemory();
                continue;
            }
            // Frames are read only from bytes no stream or dialogue took; the damaged-frame
            // counter is read before, so only this chunk's damage is logged.
            reader.append(chunk);
            const int damagedBefore = reader.damagedFrames();
            while (const auto frame = reader.next()) {
                // Typed chips are queued before each frame is handled, so they go ahead of the
                // scripted chips for it.
                takeTyped(0);
                handleFrame(*frame);
            }
            if (reader.damagedFrames() > damagedBefore)
                log(QStringLiteral("RX-DAMAGED %1").arg(reader.damagedFrames() - damagedBefore));
        }
        // The last save runs once the loop ends on a signal, so changes made since the last packet
        // are kept.
        saveMemory();
        return 0;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("clock-emulator"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLOMAR_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A racing clock and its antenna on a pseudo-terminal. Prints the device path on the "
        "first line of its output. Chip codes (10 hex digits), \"same\" (the last chip held "
        "again) or \"none\" typed on standard input are presented at the antenna in turn."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QList<QCommandLineOption> options = {
        {"clock", "Clock type: omnira, fleety, little-valdor, valdar.", "type", "omnira"},
        {"link", "Make a symbolic link to the device at this path.", "path"},
        {"memory", "Load the clock's fanciers and pigeons from this file and save them there.",
         "file"},
        {"transcript", "Write every frame received and sent to this file.", "file"},
        {"chips", "Present the chips listed in this file (one per line) in turn.", "file"},
        {"keyboard",
         "Read typed chips from this named pipe (made when missing) instead of standard input.",
         "path"},
        {"status-text", "The text of the status reply.", "text"},
        {"chip-wait", "How long a chip read waits for a chip before answering none.", "ms", "300"},
        {"busy", "Answer the first N packets (of command CODE) busy (status 2).", "N[:CODE]"},
        {"refuse", "Answer every packet of command CODE with STATUS.", "CODE=STATUS"},
        {"no-answer", "Leave the first N packets (of command CODE) unanswered.", "N[:CODE]"},
        {"garbage", "Send junk bytes before the first N replies (to command CODE).", "N[:CODE]"},
        {"bad-checksum", "Damage the checksum of the first N replies (to command CODE).",
         "N[:CODE]"},
        {"valdar-refuse",
         "Answer N (not J) to the first N records of the Valdar dialogue (of kind CODE: the ESC "
         "command's byte, 80 + it for a count record, in hex); for the antenna (CODE 3) answer "
         "with a wrong checksum.",
         "N[:CODE]"},
        {"valdar-silent", "Never answer the Valdar dialogue."},
        {"damage",
         "The clock loses uploaded pigeon record N (acknowledged, not kept) and keeps the next "
         "with another chip.",
         "N"},
        {"valdar-damage",
         "The Valdar clock loses pigeon record N of a list (acknowledged, not kept) and keeps the "
         "next with another chip.",
         "N"},
        {"valdar-antenna-text",
         "The Valdar antenna answers these characters (twelve, with a right checksum) for any chip "
         "it holds: a damaged reader.",
         "TEXT"},
        {"valdar-silent-after",
         "Answer the first N steps of the Valdar dialogue, then fall silent.", "N"},
        {"false-start",
         "Send a frame start with a plausible header before the first N replies (to command CODE).",
         "N[:CODE]"},
        {"empty", "Answer the first N packets (of command CODE) done but without data (N = 0).",
         "N[:CODE]"},
        {"short-reply",
         "Answer the first N packets (of command CODE) with a reply that ends before its status "
         "byte.",
         "N[:CODE]"},
        {"pace", "Take as long as a real line of this speed (e.g. 9600).", "baud"},
    };
    parser.addOptions(options);
    parser.process(app);

    const auto type = ClockModel::parseType(parser.value("clock"));
    if (!type) {
        std::fprintf(stderr, "clock-emulator: unknown clock type %s\n",
                     qPrintable(parser.value("clock")));
        // Exit code 2 marks a bad clock type; every other start-up failure exits with 1.
        return 2;
    }
    Emulator emulator(*type);
    if (parser.isSet("status-text"))
        emulator.model.setStatusText(AnsiText::Encode(parser.value("status-text")));
    // An unparsable value gives 0, so a chip read answers "none" at once.
    emulator.chipWaitMs = parser.value("chip-wait").toInt();
    // A missing option gives an empty text, which Budget::parse turns into a budget of zero.
    emulator.busy = Budget::parse(parser.value("busy"));
    emulator.silent = Budget::parse(parser.value("no-answer"));
    emulator.garbage = Budget::parse(parser.value("garbage"));
    emulator.badChecksum = Budget::parse(parser.value("bad-checksum"));
    emulator.empty = Budget::parse(parser.value("empty"));
    emulator.shortReply = Budget::parse(parser.value("short-reply"));
    emulator.falseStart = Budget::parse(parser.value("false-start"));
    emulator.valdarRefuse = Budget::parse(parser.value("valdar-refuse"));
    emulator.valdarSilent = parser.isSet("valdar-silent");
    if (parser.isSet("valdar-silent-after"))
        emulator.valdarAnswers = parser.value("valdar-silent-after").toInt();
    emulator.valdar = std::make_unique<ValdarDialogue>(emulator.model);
    // Options left out give 0 and an empty text: no damage and the real chip code at the antenna.
    emulator.valdar->setDamage(parser.value("valdar-damage").toInt());
    emulator.valdar->setAntennaText(parser.value("valdar-antenna-text").toLatin1());
    emulator.model.setDamage(parser.value("damage").toInt());
    emulator.baud = parser.value("pace").toInt();
    // Each --refuse value is CODE in hex and STATUS in decimal: "F0=5" makes every F0 packet
    // answer with status 5.
    for (const QString& refusal : parser.values("refuse")) {
        const QStringList parts = refusal.split(QLatin1Char('='));
        emulator.refusals.insert(parts.value(0).toInt(nullptr, 16), parts.value(1).toInt());
    }
    // The memory is loaded before the chip script, so a bad memory file stops the emulator before
    // anything is queued.
    if (parser.isSet("memory")) {
        emulator.memoryPath = parser.value("memory");
        QString error;
        if (!emulator.model.load(emulator.memoryPath, &error)) {
            std::fprintf(stderr, "clock-emulator: %s: %s\n", qPrintable(emulator.memoryPath),
                         qPrintable(error));
            return 1;
        }
    }
    if (parser.isSet("chips")) {
        QFile chips(parser.value("chips"));
        if (!chips.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "clock-emulator: %s: %s\n", qPrintable(chips.fileName()),
                         qPrintable(chips.errorString()));
            return 1;
        }
        QTextStream in(&chips);
        while (!in.atEnd()) {
            // One bad chip line in the script ends the program with exit code 1.
            if (!emulator.addChipLine(in.readLine()))
                return 1;
        }
    }
    if (parser.isSet("transcript")) {
        emulator.transcript.setFileName(parser.value("transcript"));
        // An existing transcript is truncated, so each run starts an empty file.
        if (!emulator.transcript.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "clock-emulator: %s: %s\n", qPrintable(parser.value("transcript")),
                         qPrintable(emulator.transcript.errorString()));
            return 1;
        }
    }

    QString path;
    if (!emulator.openPty(parser.value("link"), &path)) {
        std::fprintf(stderr, "clock-emulator: cannot open a pseudo-terminal: %s\n",
                     std::strerror(errno));
        return 1;
    }
    // The signals end the blocking read of the line: no restart, and only this thread
    // takes them (the keyboard thread starts with them blocked).
    struct sigaction action {
    };
    // No SA_RESTART flag is set, so a signal makes the blocking read return EINTR and run() sees
    // g_stop.
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    sigset_t stopSignals;
    ::sigemptyset(&stopSignals);
    ::sigaddset(&stopSignals, SIGINT);
    ::sigaddset(&stopSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!emulator.keyboard.start(parser.value("keyboard"))) {
        std::fprintf(stderr, "clock-emulator: %s: %s\n", qPrintable(parser.value("keyboard")),
                     std::strerror(errno));
        return 1;
    }
    ::pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    // The device path is the first line of standard output, flushed at once so that a parent
    // reading a pipe gets it before any frames.
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
    std::fprintf(stderr, "clock-emulator: %s clock on %s\n",
                 qPrintable(ClockModel::typeName(*type)), qPrintable(path));
    const int code = emulator.run();
    // The link made by openPty is removed when run() returns.
    if (parser.isSet("link"))
        ::unlink(parser.value("link").toLocal8Bit().constData());
    return code;
}
