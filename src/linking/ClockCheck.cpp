/*
 * Compares the pigeons stored for a fancier with the pigeon list an Omnira or Fleety clock holds.
 * sentPigeons builds the expected list from the same records an upload fills, keying each pigeon
 * by country-year-band with its chip. The check then opens the conversation, finds the fancier in
 * the clock and reads that fancier's pigeons into a second keyed list. CompareLists then gives the
 * differences in order. Once the conversation has been tried, endCheck finishes it and writes the
 * outcome to the status line.
 */
#include "linking/ClockConversation.h"
#include "linking/ClockRecords.h"
#include "linking/ClockTransfer.h"

#include "platform/Events.h"
#include "shell/ListComparison.h"
#include "shell/ValueText.h"

#include <QMultiMap>
#include <QSqlQuery>

using namespace ClockConversation;

namespace
{

// A pigeon by "country-year-band" as the clock shows it: the band of 7 characters (Omnira)
// or 10 (Fleety) from the record's place.
QString keyOf(const QString& record, int bandAt, int width)
{
    // Characters 8 to 10 hold the country and 11 to 12 the year. For example, "NL " at 8, "23" at
    // 11 and band "1234567" at 14 give "NL-23-1234567".
    return record.mid(8, 3).trimmed() + QLatin1Char('-') + record.mid(11, 2) + QLatin1Char('-') +
           record.mid(bandAt, width).trimmed();
}

// The fancier's stored pigeons as the upload records put them, each with its chip from the
// record's first 8 characters, in the order of their keys.
bool sentPigeons(Database& db, int fancierId, bool fleety, KeyedChips* sent)
{
    QSqlQuery q;
    if (!db.select(
            q,
            QStringLiteral(
                "SELECT elcode, country, year, band, sex, color FROM pigeons WHERE fancier = ?"),
            {fancierId}))
        return false;
    const int width = fleety ? 10 : 7;
    QMultiMap<QString, QString> byKey;
    ClockRecord record{};
    while (q.next()) {
        // The one record is reused for every pigeon, so it is zeroed before each fill and no byte
        // of the previous pigeon remains.
        record.fill(0);
        FillPigeonRecord(record, q.value(0), q.value(1), q.value(2), q.value(3), q.value(4),
                         q.value(5), fleety);
        // The text length is 14 + width + 1 characters: 22 for Omnira and 25 for Fleety, which
        // reaches past the band that keyOf reads.
        const QString r = RecordText(record, 14 + width + 1);
        // The QMultiMap keeps two pigeons that share a key. Iterating it gives the keys in sorted
        // order, so sent is in key order whatever order the query returned.
        byKey.insert(keyOf(r, 14, width), r.left(8));
    }
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        sent->append({it.key(), it.value()});
    return true;
}

// The check's last line; read tells whether the clock's list came in whole.
bool endCheck(ClockLink& link, ClockView& view, bool read, const QStringList& differences)
{
    Finish(link, view,
           !read ? QStringLiteral("The check ended before the clock's list was read.")
           : differences.isEmpty()
               ? QStringLiteral("The clock holds every pigeon as it was sent.")
               : QStringLiteral("The clock's list differs from what was sent: %1.")
                     .arg(Counted(int(differences.size()), QStringLiteral("difference"),
                                  QStringLiteral("differences"))));
    // The result says only whether the list was read, so a check that found differences still
    // returns true.
    return read;
}

} // namespace

bool CheckOmniraClock(Database& db, ClockLink& link, int fancierId, ClockView& view,
                      QStringList* differences)
{
    // Cleared first, so a false return before the comparison leaves no old differences behind.
    differences->clear();
    KeyedChips sent, clock;
    if (!sentPigeons(db, fancierId, false, &sent))
        return false;
    auto conversation = [&]() -> bool {
        if (!Opening(link, view))
            return false;
        link.BuildOwnerRequest();
        const Asked owner = AskForFancier(link, FancierBytes);
        if (owner == Asked::Cancelled)
            return false;
        if (owner == Asked::NoFancier)
            return true; // every pigeon is missing
        return ReadOmniraPigeons(link, [&](int n, const QString& r, const QString& record) {
            // Clock records are keyed exactly like the sent ones, with a 7-character band at 14,
            // so CompareLists can match them.
            clock.append({keyOf(r, 14, 7), r.left(8)});
            view.SetStatus(QStringLiteral("Checking: %1 %2").arg(n + 1).arg(record));
        });
    };
    const bool read = conversation();
    if (read)
        *differences = CompareLists(sent, clock).inOrder;
    return endCheck(link, view, read, *differences);
}

bool CheckFleetyClock(Database& db, ClockLink& link, int fancierId, ClockView& view,
                      QStringList* differences)
{
    differences->clear();
    KeyedChips sent, clock;
    if (!sentPigeons(db, fancierId, true, &sent))
        return false;
    // The fancier as the clock holds him: found among its fanciers by his licence.
    QString licence;
    {
        QSqlQuery q;
        if (!db.select(q, QStringLiteral("SELECT licence FROM fanciers WHERE id = ?"),
                       {fancierId}) ||
            !q.next())
            return false;
        ClockRecord record{};
        FillFancierRecord(record, q.value(0), {}, {}, {}, {}, {}, {});
        // The licence is turned into the record's 8 characters, the same form that FixedText gives
        // for the clock's bytes 5 to 12 below.
        licence = RecordText(record, 8);
    }
    auto conversation = [&]() -> bool {
        if (!Opening(link, view))
            return false;
        link.BuildSelectCommand(10);
        const Asked count = AskForFancier(link, CountBytes);
        if (count == Asked::Cancelled)
            return false;
        if (count == Asked::NoFancier)
            return true; // every pigeon is missing
        // Reply byte 5 holds the highest fancier number. When it is 255 the search is skipped, own
        // stays -1, and the clock counts as not holding him.
        const int highest = link.ReplyBuffer[5];
        int own = -1;
        // The search stops at the first matching licence, after the highest number, or when the
        // clock reports no more fanciers.
        for (int i = 0; i <= highest && highest != 255 && own < 0; ++i) {
            link.BuildFancierRequest(ClockLink::Byte(i));
            const Asked asked = AskForFancier(link, FancierBytes);
            if (asked == Asked::Cancelled)
                return false;
            if (asked == Asked::NoFancier)
                break;
            if (FixedText(link, 5, 12, 8, QStringLiteral("00000000")) == licence)
                own = i;
        }
        if (own < 0)
            return true; // the clock does not hold him: every pigeon is missing
        // Pigeon blocks are asked for by number, with n split into its high and low byte, until
        // the clock says the list has ended.
        for (int n = 0;; ++n) {
            link.BuildPigeonBlockRequest(HighByte(n), LowByte(n), QStringLiteral("0000"),
                                         QStringLiteral("0000"));
            const PigeonReply reply = AskForPigeon(link, FleetyPigeonBytes);
            if (reply.cancelled)
                return false;
            if (reply.end)
                return true;
            // Reply byte 72 holds the clock number of the pigeon's fancier.
            if (link.ReplyBuffer[72] != own)
                continue; // another fancier's pigeon
            const QString& r = reply.record;
            // A Fleety record holds its 10-character band at 51 and its chip in its first 8
            // characters.
            clock.append({keyOf(r, 51, 10), r.left(8)});
            view.SetStatus(QStringLiteral("Checking: %1 %2").arg(n + 1).arg(r.left(24)));
            DoEvents();
        }
    };
    const bool read = conversation();
    if (read)
        *differences = CompareLists(sent, clock).inOrder;
    return endCheck(link, view, read, *differences);
}

bool CheckUploadedList(Database& db, ClockLink& link, bool fleety, int fancierId, ClockView& view,
                       QStringList* differences)
{
    return fleety ? CheckFleetyClock(db, link, fancierId, view, differences)
                  : CheckOmniraClock(db, link, fancierId, view, differences);
}
