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
    bool sent = channel.SendChar(kEsc);
    const QString word = Translate(29);
    for (int i = 0; sent && i < texts.size(); ++i) {
        DoEvents();
        const LanguageText& t = texts.at(i);
        view.SetProgress(LanguageProgress(word, t.id, int(texts.size()), t.other));
        for (const char c : AnsiText::Encode(t.other)) {
            if (!(sent = channel.SendChar(c)))
                break;
            Pause(pace.afterCharMs);
        }
        sent = sent && channel.SendChar('\0');
        Pause(pace.afterTextMs);
    }
    sent = sent && channel.SendChar(kEsc);
    Pause(pace.afterCharMs);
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
