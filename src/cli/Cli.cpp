/*
 * Shared plumbing of the plomar-cli commands: options read out of an argument list, lines written
 * to standard error, and the Run that holds one command's database, port, deadline and interrupt
 * state. Options are removed from Arguments::rest as they are read, so a command can treat
 * anything left over as a usage error. Signals and the --timeout timer only set flags. A
 * conversation sees those flags by calling Stopped through the callback that Link gives each
 * ClockLink. EndOf then turns the flags and the outcome into an exit code, and InstallAnswers
 * replaces the message box handler so questions are answered without a window.
 */
#include "cli/Cli.h"

#include "platform/MessageBox.h"

#include <csignal>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace Cli
{

namespace
{
// Set by the signal handler: the one place a signal can reach.
volatile std::sig_atomic_t interrupted = 0;

// Only stores into a sig_atomic_t, one of the few things a signal handler may do.
void onInterrupt(int)
{
    interrupted = 1;
}
} // namespace

// Only the first occurrence is taken and removed with its value, so a repeated option stays in
// rest and the caller's leftover check rejects it.
QString Arguments::value(const QString& name, bool* bad)
{
    const int at = int(rest.indexOf(name));
    if (at < 0)
        return {};
    // The option is the last argument: bad is set and an empty, non-null string is returned, which
    // callers can tell from an absent option.
    if (at + 1 >= rest.size()) {
        *bad = true;
        return QStringLiteral("");
    }
    const QString v = rest.at(at + 1);
    rest.remove(at, 2);
    return v;
}

void line(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Returns the Usage exit code, 2, so a command can return it directly.
int usage(const QString& why)
{
    line(QStringLiteral("plomar-cli: ") + why);
    line(QStringLiteral("Try plomar-cli --help."));
    return Usage;
}

bool numberIn(const QString& text, qint64 min, qint64 max, int* value)
{
    // At most ten characters keeps the digits well inside qint64 before the range check.
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (const QChar c : text) {
        // isDigit also accepts digits of other scripts, all of which lie above '9' in Unicode, so
        // only 0 to 9 pass.
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    }
    const qint64 n = text.toLongLong();
    if (n < min || n > max)
        return false;
    *value = int(n);
    return true;
}

int numberOption(Arguments& args, const QString& name, qint64 min, qint64 max, int fallback,
                 bool* bad, QString* why)
{
    const QString text = args.value(name, bad);
    if (text.isNull())
        return fallback;
    int value = fallback;
    // value keeps the fallback when the text is rejected, and why keeps only the command's first
    // error.
    if (!numberIn(text, min, max, &value)) {
        *bad = true;
        if (why->isEmpty())
            *why = QStringLiteral("%1 takes a whole number from %2 to %3, not \"%4\"")
                       .arg(name)
                       .arg(min)
                       .arg(max)
                       .arg(text);
    }
    return value;
}

int fancierId(Arguments& args, bool* bad, QString* why)
{
    QString ignored;
    // An absent --fancier is an error, even though numberOption alone would return the fallback 0.
    if (args.rest.indexOf(QStringLiteral("--fancier")) < 0)
        *bad = true;
    return numberOption(args, QStringLiteral("--fancier"), 1, std::numeric_limits<int>::max(), 0,
                        bad, why ? why : &ignored);
}

int clockType(const QString& name)
{
    const QString n = name.toLower();
    const QStringList names = {QStringLiteral("omnira"), QStringLiteral("fleety"),
                               QStringLiteral("little-valdor"), QStringLiteral("valdar")};
    // Case-insensitive; the type is the position in this list, e.g. "Valdar" gives 3, and an
    // unknown name gives -1.
    return int(names.indexOf(n));
}

Run::Run(Database& database, const QString& name) : db(database), command(name)
{
    m_deadline.setSingleShot(true);
    // The deadline only sets a flag; the conversation ends when it next checks Stopped.
    QObject::connect(&m_deadline, &QTimer::timeout, [this] { m_timedOut = true; });
}

void Run::InstallAnswers(int preset)
{
    // Questions are answered in this order: a message without Yes and No is printed and taken as
    // Ok, then the preset, then No when standard input is no terminal, and otherwise the typed
    // answer.
    MessageBoxes::setHandler([this, preset](const MsgRequest& request) {
        const QString text = request.title.trimmed().isEmpty()
                                 ? request.prompt
                                 : request.title.trimmed() + QStringLiteral(": ") + request.prompt;
        if (request.buttons != MsgButtons::YesNo) {
            line(text);
            return MsgAnswer::Ok;
        }
        if (preset != 0) {
            line(text + (preset > 0 ? QStringLiteral(" yes") : QStringLiteral(" no")));
            return preset > 0 ? MsgAnswer::Yes : MsgAnswer::No;
        }
        if (!isatty(STDIN_FILENO)) {
            line(text);
            line(QStringLiteral("No terminal to answer on: the answer is No. Give --yes or --no."));
            refusedQuestion = true;
            return MsgAnswer::No;
        }
        std::fprintf(stderr, "%s [y/N] ", qPrintable(text));
        std::fflush(stderr);
        char answer[16] = {};
        if (!std::fgets(answer, sizeof answer, stdin))
            return MsgAnswer::No;
        // Only a reply starting with y or Y is Yes; an empty line or end of input is No.
        return answer[0] == 'y' || answer[0] == 'Y' ? MsgAnswer::Yes : MsgAnswer::No;
    });
}

bool Run::ApplyPort(Arguments& args, bool* bad)
{
    const QString name = args.value(QStringLiteral("--port"), bad);
    if (args.flag(QStringLiteral("--club-antenna")))
        port.clubAntenna = true;
    if (name.isNull())
        return true;
    // COM1 to COM4 in any case, e.g. "com3" sets port number 3 and drops any device taken from the
    // settings.
    if (name.size() == 4 && name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) &&
        name.at(3) >= QLatin1Char('1') && name.at(3) <= QLatin1Char('4')) {
        port.number = name.at(3).digitValue();
        port.device.clear();
        return true;
    }
    // An empty value, which is also what value() gives for a --port with nothing after it.
    if (name.isEmpty())
        return false;
    // A device: COM1 stands for it in this run's messages.
    port.number = 1;
    port.device = name;
    return true;
}

bool Run::StartDeadline(Arguments& args, int defaultSeconds, QString* why)
{
    bool bad = false;
    m_limit = numberOption(args, QStringLiteral("--timeout"), 1, 86400, defaultSeconds, &bad, why);
    if (bad) {
        if (why->isEmpty())
            *why = QStringLiteral("--timeout takes a number of seconds, 1 to 86400");
        return false;
    }
    // Seconds to milliseconds, e.g. a default of 300 s starts a 300000 ms single-shot timer.
    m_deadline.start(m_limit * 1000);
    return true;
}

bool Run::Interrupted() const
{
    return interrupted != 0;
}

ClockLink Run::Link() const
{
    // The callback reads Stopped on each call, so an interrupt or timeout that comes later still
    // stops this link.
    return ClockLink(port, [this] { return Stopped(); });
}

int Run::EndOf(bool done) const
{
    // An interrupt wins over everything; a timeout counts only when the conversation did not get
    // through, so a finish just as the timer fires is still Done.
    if (Interrupted())
        return Cli::Interrupted;
    if (m_timedOut && !done) {
        line(QStringLiteral("The clock did not finish within %1 s: stopped.").arg(m_limit));
        return Cli::TimedOut;
    }
    return done ? Done : Failed;
}

void Run::CatchInterrupts()
{
    // The handler only sets the flag, which Stopped reports to the running conversation.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

} // namespace Cli
