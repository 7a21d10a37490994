#include "language/LanguageUpload.h"

#include "linking/TextChannel.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/junior/AnsiText.h"
#include "platform/junior/Junior.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QSqlQuery>

namespace
{
constexpr char kEsc = 27;
const QString kTitle = QStringLiteral("Language Module Fleety");

void Warn(const QString& text)
{
    MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, kTitle);
}
} // namespace

bool LoadLanguageTexts(Database& db, QList<LanguageText>* texts, QString* error)
{
    texts->clear();
    QSqlQuery q;
    if (!db.select(q, QStringLiteral("SELECT id, other FROM language ORDER BY id"), {}, error))
        return false;
    while (q.next())
        *texts << LanguageText{q.value(0).toInt(), q.value(1).toString().trimmed()};
    return true;
}

QByteArray LanguageStream(const QList<LanguageText>& texts, QStringList* unsendable)
{
    QByteArray stream(1, kEsc);
    for (const LanguageText& t : texts) {
        QString bad;
        stream += AnsiText::Encode(t.other, &bad);
        stream += '\0';
        if (!bad.isEmpty() && unsendable)
            *unsendable << QStringLiteral("%1 (%2)").arg(t.id).arg(bad);
    }
    stream += kEsc;
    return stream;
}

LineSchedule::LineSchedule(int baud) : m_charMicros(10 * 1000000 / qMax(baud, 1))
{
    m_clock.start();
}

void LineSchedule::WaitForTurn()
{
    for (;;) {
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        const qint64 left = m_due - now;
        if (left <= 0) {
            // A moment late is counted as on time, so lateness never adds up.
            m_start = -left <= m_lateSlack ? m_due : now;
            return;
        }
        if (left > 2000)
            Pause(int(left / 1000) - 1); // events run meanwhile
        else
            DoEvents(); // the last moment, to the microsecond
    }
}

void LineSchedule::Sent(int pauseAfterMs)
{
    // The character has left once its bits have crossed the line, or once the port said so
    // when that was later; its pause counts from then.
    const qint64 now = m_clock.nsecsElapsed() / 1000;
    m_due = qMax(m_start + m_charMicros, now) + qint64(pauseAfterMs) * 1000;
}

QString LanguageProgress(const QString& word, int id, int total, const QString& other)
{
    return word + QStringLiteral(" : ") + QString::number(id) + QStringLiteral(" / ") +
           QString::number(total) + QStringLiteral("  ") + other;
}

LanguageEnd UploadLanguage(Database& db, ClockLink& link, LanguageView& view,
                           const LanguagePace& pace)
{
    view.SetProgress(QString()); // nothing of an earlier run stands
    QList<LanguageText> texts;
    QString error;
    if (!LoadLanguageTexts(db, &texts, &error)) {
        Warn(QStringLiteral("The clock texts cannot be read:\n\n") + error);
        return LanguageEnd::Unreadable;
    }
    if (texts.isEmpty()) {
        Warn(QStringLiteral("The table of clock texts is empty: there is nothing to send."));
        return LanguageEnd::NothingToSend;
    }
    QStringList unsendable;
    LanguageStream(texts, &unsendable);
    if (!unsendable.isEmpty()) {
        Warn(QStringLiteral(
                 "These texts hold characters the clock cannot show; nothing was sent:\n\n") +
             unsendable.join(QLatin1Char('\n')));
        return LanguageEnd::Unsendable;
    }

    // The clock behind the club antenna's box is reached while the box is open.
    auto closeBox = [&link] {
        if (link.ClubAntenna()) {
            link.BuildAntennaClose();
            link.CallDriver(0, WaitShort);
        }
        junior::CloseAll(); // the port is free for other programs once the upload is over
    };
    view.SetProgress(Translate(53));
    if (link.ClubAntenna()) {
        link.BuildAntennaOpen();
        link.CallDriver(0, WaitShort);
    }
    link.WaitForClock();
    if (!link.Stopping()) {
        // The language command opens the stream.
        link.BuildLanguageCommand();
        link.ExchangeUntilAccepted(WaitShort);
    }
    if (link.Stopping()) {
        // The clock still hears that the conversation is over (one attempt, as stopped).
        link.BuildFinishRequest();
        link.ExchangeUntilAccepted(WaitShort);
        closeBox();
        view.SetProgress(QStringLiteral("Stopped: nothing was sent."));
        return LanguageEnd::Cancelled;
    }

    // The texts go out on the plain line, one character at a time.
    junior::CloseAll();
    TextChannel channel;
    const int port = link.PortNumber();
    if (!channel.Prepare(port, link.ClubAntenna(), &error, link.Device())) {
        Warn(PortUnusableText(port, error, link.Device()));
        return LanguageEnd::PortFailed;
    }
    view.SetCancellable(false);
    // The clock's pace, kept from the line: a character may go once the one before has
    // crossed the line (ten bits at the line's speed) and its pause has passed. The times are
    // counted from the first character, so a late wake-up is never added to the next pause,
    // and a port that returns before the bytes have left never makes the stream faster.
    LineSchedule schedule(channel.line().baud());
    auto send = [&](char c, int pauseAfterMs) {
        schedule.WaitForTurn();
        const bool ok = channel.SendChar(c);
        schedule.Sent(pauseAfterMs);
        return ok;
    };
    bool sent = send(kEsc, 0);
    const QString word = Translate(29);
    for (int i = 0; sent && i < texts.size(); ++i) {
        DoEvents();
        const LanguageText& t = texts.at(i);
        view.SetProgress(LanguageProgress(word, t.id, int(texts.size()), t.other));
        for (const char c : AnsiText::Encode(t.other)) {
            if (!(sent = send(c, pace.afterCharMs)))
                break;
        }
        sent = sent && send('\0', pace.afterTextMs);
    }
    sent = sent && send(kEsc, pace.afterCharMs);
    schedule.WaitForTurn();
    channel.End(link.ClubAntenna());
    channel.line().close();
    view.SetCancellable(true);
    if (!sent) {
        Warn(PortGoneText(port, link.Device()) + QStringLiteral(" Send the texts again."));
        view.SetProgress(QString());
        return LanguageEnd::PortFailed;
    }

    // The finish request closes; Cancel ends the asking.
    link.BuildFinishRequest();
    link.ExchangeUntilAccepted(WaitShort);
    closeBox();
    view.SetProgress(
        QStringLiteral("Sent to the clock: %1.")
            .arg(Counted(int(texts.size()), QStringLiteral("text"), QStringLiteral("texts"))));
    return LanguageEnd::Sent;
}
