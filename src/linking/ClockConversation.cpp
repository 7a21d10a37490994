/*
 * Shared steps of every Omnira and Fleety conversation over ClockLink. Opening waits for the
 * clock, the Ask functions repeat an exchange until a usable reply or a stop, ReadOmniraPigeons
 * walks the pigeon list, and Finish closes the link and frees the port. Each loop runs DoEvents
 * and checks link.Stopping() after every exchange, so a stop ends it; no loop has a count limit.
 */
#include "linking/ClockConversation.h"

#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/junior/Junior.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

namespace ClockConversation
{

bool Opening(ClockLink& link, ClockView& view)
{
    view.SetWaitStatus(Translate(53));
    // The club antenna gets a single driver call to open only when it is in use, and Finish closes
    // it the same way.
    if (link.ClubAntenna()) {
        link.BuildAntennaOpen();
        link.CallDriver(0, WaitShort);
    }
    link.WaitForClock();
    if (link.Stopping())
        return false;
    view.SetStatus(link.ReplyText());
    DoEvents();
    return true;
}

void Finish(ClockLink& link, ClockView& view, const QString& outcome)
{
    // Events run first, so a pending stop is seen before the finish request is sent.
    DoEvents();
    link.BuildFinishRequest();
    link.ExchangeUntilAccepted(WaitShort);
    if (link.ClubAntenna()) {
        link.BuildAntennaClose();
        link.CallDriver(0, WaitShort);
    }
    junior::CloseAll(); // the port is free for other programs once the conversation is over
    view.SetStatus(outcome);
}

void Message(int textId, int titleId)
{
    MsgBox(Translate(textId), MsgButtons::Ok, MsgIcon::Exclamation, Translate(titleId));
}

void Refuse(const QString& why)
{
    MsgBox(why, MsgButtons::Ok, MsgIcon::Exclamation, Translate(49));
}

QString Text(const QVariant& value)
{
    // A null database value becomes an empty QString.
    return value.isNull() ? QString() : value.toString();
}

QString FixedText(const ClockLink& link, int from, int to, int width, const QString& pad)
{
    // The pad is appended before cutting, so a short reply is filled to width and a long one cut.
    // For example, "AB" with pad "00000000" and width 8 gives "AB000000".
    return (StripControlChars(link.ReplyChars(from, to)) + pad).left(width);
}

Asked AskForFancier(ClockLink& link, int needed)
{
    for (;;) {
        const std::int16_t result = link.Exchange(WaitDownload);
        DoEvents();
        if (link.Stopping())
            return Asked::Cancelled;
        // A failed exchange is simply repeated. AskAgain is used only when a reply came back with
        // too few bytes.
        if (result != 0)
            continue;
        if (link.ReplyStatus() == 1)
            return Asked::NoFancier;
        if (link.ReplyLength() >= needed)
            return Asked::Reply;
        link.AskAgain();
    }
}

PigeonReply AskForPigeon(ClockLink& link, int needed)
{
    for (;;) {
        const std::int16_t result = link.Exchange(WaitDownload);
        DoEvents();
        if (link.Stopping())
            return {{}, false, true};
        if (result != 0)
            continue;
        // The record is taken before the status is judged, so an end reply carries whatever
        // characters came with it.
        const QString record = link.ReplyChars(7, link.ReplyLength() + 6);
        if (link.ReplyStatus() == 1 || link.ReplyStatus() == 5)
            return {record, true, false};
        if (link.ReplyStatus() == 0 && link.ReplyLength() >= needed)
            return {record, false, false};
        link.AskAgain();
    }
}

bool ReadOmniraPigeons(ClockLink& link,
                       const std::function<void(int, const QString&, const QString&)>& take)
{
    for (int n = 0;; ++n) {
        link.BuildPigeonRequest(HighByte(n), LowByte(n), 2);
        const PigeonReply reply = AskForPigeon(link, 1);
        if (reply.cancelled)
            return false;
        if (reply.end)
            return true;
        // Padding with spaces and cutting means take always gets exactly 22 characters. With
        // needed set to 1, any reply that has bytes counts.
        take(n, (reply.record + QString(22, QLatin1Char(' '))).left(22), reply.record);
        DoEvents();
    }
}

} // namespace ClockConversation
