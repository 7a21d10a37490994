#pragma once

#include "linking/ClockLink.h"
#include "platform/Database.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

// The clock's own texts (table language) sent to a Fleety clock: the clock is asked until it
// is ready, the language command opens, the texts follow one character at a time on the
// plain line, and the finish request closes.
class LanguageView
{
public:
    virtual ~LanguageView() = default;
    virtual void SetProgress(const QString& line) = 0;
    // Whether Cancel can act now: not while the texts go out.
    virtual void SetCancellable(bool can) { Q_UNUSED(can); }
};

struct LanguageText {
    int id = 0;
    QString other; // trimmed
};

// The texts in the order of their ids. False with the database's message when they
// cannot be read.
bool LoadLanguageTexts(Database& db, QList<LanguageText>* texts, QString* error);

// ESC, each text in the clock's code page followed by a zero byte, ESC. Texts with a
// character the clock cannot show are named in unsendable (then nothing is to be sent).
QByteArray LanguageStream(const QList<LanguageText>& texts, QStringList* unsendable);

// "Text : 12 / 40  RACE": the line shown while a text goes out.
QString LanguageProgress(const QString& word, int id, int total, const QString& other);

// When the next character may go on a line of this speed: each character takes ten bits on
// the line, then its pause; the schedule is counted from the first character.
class LineSchedule
{
public:
    explicit LineSchedule(int baud);
    // Waits (events running) until the next character may go.
    void WaitForTurn();
    // A character went; pauseAfterMs is its pause once it has crossed the line.
    void Sent(int pauseAfterMs);

private:
    QElapsedTimer m_clock;
    qint64 m_charMicros;
    qint64 m_due = 0;          // microseconds from the first character
    qint64 m_start = 0;        // when the character being sent went
    qint64 m_lateSlack = 1000; // a send this much late is still counted from its due time
};

struct LanguagePace {
    int afterCharMs = 10;  // each character, once it has left the port
    int afterTextMs = 100; // each text, after its zero byte
};

enum class LanguageEnd { Sent, NothingToSend, Unsendable, Cancelled, PortFailed, Unreadable };

// The whole upload on the link's port; a stop of the link acts while the clock is asked and
// at the closing handshake. Once the texts have begun they go to
// their end, as the clock expects the whole stream. Every outcome but Sent has told the
// user why.
LanguageEnd UploadLanguage(Database& db, ClockLink& link, LanguageView& view,
                           const LanguagePace& pace = {});
