#pragma once

#include "linking/ClockLink.h"
#include "linking/ClockTransfer.h"

#include <QString>
#include <QVariant>

// The steps every Omnira and Fleety conversation shares (used by the upload, the download
// and the check).
namespace ClockConversation
{

// The readiness loop that opens every conversation: antenna open with the club antenna,
// then the status request until the clock is ready; the status text goes to the view.
bool Opening(ClockLink& link, ClockView& view);
// Every conversation ends here: finish request (one attempt when stopped), antenna close,
// the port freed, and the status line says how it ended.
void Finish(ClockLink& link, ClockView& view, const QString& outcome);

// A message with a screen text and a title text.
void Message(int textId, int titleId);
// The download's refusal, titled "Read Clock".
void Refuse(const QString& why);

QString Text(const QVariant& value);
// Reply bytes from to to, control characters removed, filled or cut to width.
QString FixedText(const ClockLink& link, int from, int to, int width, const QString& pad);

enum class Asked { Reply, NoFancier, Cancelled };
// Asks until a reply comes: status 1 means the clock holds no (more) fanciers. A reply
// without the data asked for (fewer than needed bytes) counts as no answer.
Asked AskForFancier(ClockLink& link, int needed);

struct PigeonReply {
    QString record;
    bool end = false;
    bool cancelled = false;
};
// One pigeon request, asked again until the clock gives a record (at least needed
// characters; a shorter one counts as no answer) or says the list ended. Events run after
// every answer, also a busy one, so Cancel is always seen.
PigeonReply AskForPigeon(ClockLink& link, int needed);

// The Omnira clock's pigeon records, one request each, until it says the list has ended:
// each goes to take (its number, the record cut to 22 characters, the record as sent).
// False when the conversation stopped.
bool ReadOmniraPigeons(ClockLink& link,
                       const std::function<void(int, const QString&, const QString&)>& take);

constexpr int FancierBytes = 100;     // the fancier record
constexpr int CountBytes = 1;         // the highest fancier number
constexpr int FleetyPigeonBytes = 66; // up to the fancier number in reply byte 72

} // namespace ClockConversation
