#pragma once

#include "linking/ClockLink.h"
#include "platform/Database.h"

#include <QString>
#include <QStringList>
#include <QTimer>

// What every plomar-cli command shares: its arguments, the lines it writes, the answers to
// questions, and the run (the database, Ctrl-C and --timeout, the clock's port).
namespace Cli
{

enum Exit { Done = 0, Failed = 1, Usage = 2, TimedOut = 3, Interrupted = 130 };

struct Arguments {
    QStringList rest;

    bool flag(const QString& name) { return rest.removeAll(name) > 0; }
    // The value after an option; missing is an empty string, absent a null one.
    QString value(const QString& name, bool* bad);
};

// One line on standard error.
void line(const QString& text);
// A usage error: says why and where help is; the exit code for it.
int usage(const QString& why);

// A whole number typed as digits only, from min to max; anything else is a usage error.
bool numberIn(const QString& text, qint64 min, qint64 max, int* value);
// The value of a numeric option (absent: fallback); out of range sets bad and names it.
int numberOption(Arguments& args, const QString& name, qint64 min, qint64 max, int fallback,
                 bool* bad, QString* why);
// --fancier ID, which the command needs.
int fancierId(Arguments& args, bool* bad, QString* why = nullptr);
// The clock type of --clock (omnira, fleety, little-valdor, valdar), or -1.
int clockType(const QString& name);

// The run of one command.
class Run
{
public:
    Run(Database& db, const QString& command);

    Database& db;
    const QString command;
    ClockLink::Port port;         // the settings', then --port and --club-antenna
    int settingsClock = 0;        // the clock type of the settings
    bool refusedQuestion = false; // a question came without --yes, --no or a terminal

    // Messages to standard error; questions answered by preset (1 yes, -1 no), the terminal,
    // or refused (No, and refusedQuestion is set).
    void InstallAnswers(int preset);
    // --port COMn|DEVICE and --club-antenna; false when --port names neither.
    bool ApplyPort(Arguments& args, bool* bad);
    // --timeout SECONDS, or the command's default: the conversation stops (as with Cancel)
    // when it runs out.
    bool StartDeadline(Arguments& args, int defaultSeconds, QString* why);

    // Ctrl-C (or SIGTERM) was given.
    bool Interrupted() const;
    bool TimedOut() const { return m_timedOut; }
    int Limit() const { return m_limit; }
    // Either: a running conversation ends at its next polling point.
    bool Stopped() const { return Interrupted() || m_timedOut; }
    // A clock link on the run's port that stops with the run.
    ClockLink Link() const;
    // The exit code of a conversation that went through to its end (done) or not.
    int EndOf(bool done) const;

    // Ctrl-C and SIGTERM from now on act as Cancel.
    static void CatchInterrupts();

private:
    QTimer m_deadline;
    bool m_timedOut = false;
    int m_limit = 0;
};

using Handler = int (*)(Run& run, Arguments& args);

// The commands of each group (their files).
int ClockStatus(Run& run, Arguments& args);
int Upload(Run& run, Arguments& args);
int Download(Run& run, Arguments& args);
int Link(Run& run, Arguments& args);
int Send(Run& run, Arguments& args);
int Receive(Run& run, Arguments& args);
int SendLanguage(Run& run, Arguments& args);

int PrintList(Run& run, Arguments& args);
int History(Run& run, Arguments& args);
int Restore(Run& run, Arguments& args);
int Exchange(Run& run, Arguments& args);

int ImportAccess(Run& run, Arguments& args);
int BackupDatabase(Run& run, Arguments& args);
int ListBackups(Run& run, Arguments& args);
int Texts(Run& run, Arguments& args);
int GenerateStrings(Run& run, Arguments& args);

} // namespace Cli
