// After a send: the Valdar clock's list read back and compared with what was sent.
#include "transfer/ValdarTransfer.h"

#include "transfer/ValdarDialogue.h"

#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/junior/AnsiText.h"
#include "shell/Backups.h"
#include "shell/PigeonLists.h"
#include "shell/PigeonValues.h"
#include "shell/ValueText.h"
#include "transfer/ValdarRecords.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>
#include <vector>

using namespace ValdarRecords;
using namespace ValdarDialogue;

TransferEnd CheckClock(TransferForm& form, const SendRequest& request, TransferView& view,
                       ReadBack* result)
{
    *result = ReadBack();
    QList<int> memberIds;
    QString combineName, error;
    std::vector<Pigeon> sent;
    if (!PigeonsToSend(form, request, &memberIds, &combineName, &sent, &error)) {
        MsgBox(QStringLiteral("The pigeons cannot be read:\n\n") + error, MsgButtons::Ok,
               MsgIcon::Warning, Title);
        return TransferEnd::Refused;
    }
    // The port is opened only after the pigeons were read, so a database failure never touches the
    // port.
    ValdarLink link;
    if (!link.Open(request.port, &error, request.device)) {
        MsgBox(PortUnusableText(request.port, error, request.device), MsgButtons::Ok,
               MsgIcon::Exclamation, Title);
        return TransferEnd::PortFailed;
    }
    view.SetStatus(QStringLiteral("Reading the clock's list back..."));
    QString fancier;
    QStringList records;
    ValdarLink::Wait wait = ReadClockFancier(link, request.cancelled, &fancier);
    if (wait == ValdarLink::Wait::Reply)
        wait = ReadClockPigeons(link, request.cancelled, view, &records, int(sent.size()));
    // The port is closed before any outcome is judged, so every return path below leaves it
    // closed.
    link.Close();
    view.SetProgress(-1);
    if (wait == ValdarLink::Wait::HungUp) {
        MsgBox(PortGoneText(request.port, request.device), MsgButtons::Ok, MsgIcon::Exclamation,
               Title);
        return TransferEnd::PortFailed;
    }
    // Every other wait ends the check here, before any comparison is made.
    if (wait != ValdarLink::Wait::Reply) {
        view.SetStatus(QStringLiteral("The check was stopped before the clock's list was read."));
        return TransferEnd::Cancelled;
    }
    // Each pigeon by its values, as the clock keeps them (two characters of a country and a
    // year, seven of a band, eight of a chip) and as the PC holds them.
    KeyedChips clock, sentChips; // a band twice in the list is two pigeons
    QHash<QString, QString> shownAs;
    for (const QString& r : records) {
        const ClockPigeon p = FromClockRecord(r);
        const QString key = Band::Key(p.country, p.year, p.band);
        clock.append({key, p.elcode});
        shownAs.insert(key, Band::Shown(p.country, p.year, p.band));
    }
    for (const Pigeon& p : sent) {
        // The sent values are padded the way the clock keeps them. A missing country becomes "XX"
        // and a missing year "00". A band "1234" becomes "00000001234", whose right seven
        // characters give "0001234".
        const QString country = NullText(p.country, QStringLiteral("XX")).left(2);
        const QString year = NullText(p.year, QStringLiteral("00")).left(2);
        const QString band =
            (QStringLiteral("00000000000") + NullText(p.band, QStringLiteral("00"))).right(7);
        const QString key = Band::Key(country, year, band);
        shownAs.insert(key, Band::Shown(country, year, band));
        sentChips.append({key, Chip::Normalised(NullText(p.elcode))});
    }
    *result = CompareLists(sentChips, clock,
                           [&shownAs](const QString& key) { return shownAs.value(key, key); });
    view.SetStatus(
        result->same()
            ? result->summary()
            : QStringLiteral(
                  "The clock's list differs from what was sent: %1 missing, %2 with another "
                  "chip, %3 not sent.")
                  .arg(result->missing.size())
                  .arg(result->changed.size())
                  .arg(result->extra.size()));
    // A list that differs ends as Refused even though the read itself succeeded.
    return result->same() ? TransferEnd::Done : TransferEnd::Refused;
}
