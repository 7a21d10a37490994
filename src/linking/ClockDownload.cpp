/*
 * Reads a clock's fanciers and pigeons into a Download, and stores it in the club database only
 * when the whole list was read. ReadOmniraClock takes the single owner and his pigeons.
 * ReadFleetyClock takes every fancier from 0 to the highest number, keeps a table from clock
 * fancier number to download index, and ties each pigeon to its fancier through reply byte 72.
 * takeFancier matches each clock fancier by licence, or by name when he has none. finishDownload
 * leaves out faulty pigeons and stores everything in one Store call. Each run ends in Finish with
 * the summary text.
 */
#include "linking/ClockConversation.h"
#include "linking/ClockDownloadStore.h"
#include "linking/ClockTransfer.h"

#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "shell/PigeonValues.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QSqlQuery>

using namespace ClockConversation;
using ClockDownload::Download;

namespace
{

const QString kNothingStored = QStringLiteral("Read Clock ended early: nothing was stored.");

// The fancier of the reply in the buffer. A fancier of the club database who has pigeons
// is replaced only on Yes; No ends the download with nothing changed. Gives the index of
// the fancier in the download, or -1 when the download is to end.
int takeFancier(Database& db, const ClockLink& link, ClockView& view, Download& download)
{
    // The name part of the reply stays on the status line while the fancier is matched.
    view.SetStatus(link.ReplyChars(13, 37));
    DoEvents();
    // Bytes 5 to 12 give the licence, padded with "0" to 8 characters; bytes 13 to 37 give the
    // name, padded with spaces to 25.
    const QString licence = FixedText(link, 5, 12, 8, QStringLiteral("00000000"));
    const QString name = FixedText(link, 13, 37, 25, QString(25, QLatin1Char(' ')));
    // A fancier without a licence goes to the clock as eight "0": he is found by his name
    // among the fanciers without one, and two of them are never taken for one.
    const bool none = licence == QLatin1String("00000000");
    if (!none && !Licence::IsValid(licence)) {
        Refuse(QStringLiteral("The clock holds \"%1\" with the licence \"%2\": a licence is %3 "
                              "digits or none. Nothing was "
                              "stored.")
                   .arg(name.trimmed(), licence)
                   .arg(Licence::Digits));
        return -1;
    }
    // This search is skipped for a fancier without a licence, because all such fanciers share the
    // eight "0".
    for (size_t i = 0; i < download.fanciers.size() && !none; ++i) {
        if (download.fanciers[i].licence == licence)
            return int(i); // the clock holds the same licence twice: one fancier
    }
    ClockDownload::Fancier fancier;
    fancier.licence = licence;
    fancier.id = none ? FindFancierWithoutLicence(db, name) : FindFancierByLicence(db, licence);
    // Suppose two clock fanciers have the same name and no licence: both find the same database
    // id, so the second gets id 0 and becomes a new fancier.
    for (const ClockDownload::Fancier& taken : download.fanciers) {
        if (fancier.id != 0 && taken.id == fancier.id)
            fancier.id = 0; // a second clock fancier of that name without a licence: a new one
    }
    // Id 0 means no match, so the new record is built from the reply. A missing licence is stored
    // as one space. The later fields come from bytes 38 to 62, 63 to 68 and 69 to 88, plus two
    // 8-digit numbers from 89 to 104.
    if (fancier.id == 0) {
        fancier.newRecord = {none ? QStringLiteral(" ") : licence,
                             name,
                             NullText(RemoveSpaces(name.toUpper()), QStringLiteral(" ")),
                             FixedText(link, 38, 62, 25, QString(25, QLatin1Char(' '))),
                             FixedText(link, 63, 68, 6, QString(6, QLatin1Char(' '))),
                             FixedText(link, 69, 88, 20, QString(20, QLatin1Char(' '))),
                             NumberValue(FixedText(link, 89, 96, 8, QStringLiteral("00000000"))),
                             NumberValue(FixedText(link, 97, 104, 8, QStringLiteral("00000000")))};
    } else if (db.scalar(QStringLiteral("SELECT count(*) FROM pigeons WHERE fancier = ?"),
                         {fancier.id})
                   .toInt() > 0) {
        // The window may show another fancier: the question names the one of the clock.
        const QString who =
            QStringLiteral("%1 (licence %2):\n").arg(link.ReplyChars(13, 37).trimmed(), licence);
        // No ends the whole download with nothing stored, and Yes marks his stored pigeons for
        // replacement. A known fancier without pigeons is taken without this question.
        if (!AskYesNo(who + Translate(71) + QStringLiteral(" ?"), Translate(72)))
            return -1;
        fancier.replacePigeons = true;
    }
    download.fanciers.push_back(fancier);
    // The index points into download.fanciers, which ReadFleetyClock keeps in its fancier table.
    return int(download.fanciers.size()) - 1;
}

// The sex mark of a record: "F" is a hen; a blank, or any other mark a clock may hold, is
// stored as no mark (a cock), never as a hen.
QString sexOf(const QString& record)
{
    // Character 21 of the record is the sex mark; a lower-case "f" also counts as a hen.
    return record.mid(21, 1).toUpper() == QLatin1String("F") ? QStringLiteral("F")
                                                             : QStringLiteral(" ");
}

// The end of a download that read its list to the end: stored, then shown.
bool finishDownload(Database& db, ClockView& view, Download& download, QString* summary)
{
    // When LeaveOutFaulty returns false, nothing is stored and only the summary says so.
    if (!ClockDownload::LeaveOutFaulty(db, download)) {
        *summary = QStringLiteral("Nothing was stored.");
        return false;
    }
    // The whole download goes through one Store call. On failure its message is shown together
    // with the note that the database is unchanged.
    const Status stored = ClockDownload::Store(db, download);
    if (!stored) {
        Refuse(QStringLiteral(
                   "What was read from the clock was not stored; the database is unchanged.\n\n") +
               stored.message);
        *summary = QStringLiteral("Nothing was stored.");
        return false;
    }
    // front() is the first fancier taken: the owner for Omnira, fancier 0 for Fleety. Both runs
    // take at least one fancier before they reach this point.
    view.ShowFancier(download.fanciers.front().id);
    *summary = QStringLiteral("Read from the clock and stored: %1, %2%3.")
                   .arg(Counted(int(download.fanciers.size()), QStringLiteral("fancier"),
                                QStringLiteral("fanciers")),
                        Counted(int(download.pigeons.size()), QStringLiteral("pigeon"),
                                QStringLiteral("pigeons")),
                        download.leftOut > 0
                            ? QStringLiteral(" (%1 of the clock's left out)").arg(download.leftOut)
                            : QString());
    return true;
}

} // namespace

// A name matches only among fanciers whose licence is null, blank or eight "0", and an empty name
// matches no one.
int FindFancierWithoutLicence(Database& db, const QString& name)
{
    QSqlQuery q;
    if (name.trimmed().isEmpty() ||
        !db.select(
            q,
            QStringLiteral(
                "SELECT id FROM fanciers WHERE (licence IS NULL OR trim(licence) = '' OR licence = "
                "'00000000') AND trim(name) = ? ORDER BY id"),
            {name.trimmed()}) ||
        !q.next())
        return 0;
    const int id = q.value(0).toInt();
    return q.next() ? 0 : id; // two of that name: neither is guessed at
}

int FindFancierByLicence(Database& db, const QString& licence)
{
    if (licence.isEmpty())
        return 0;
    QSqlQuery q;
    if (!db.select(q, QStringLiteral("SELECT id FROM fanciers WHERE licence = ? ORDER BY id"),
                   {licence}) ||
        !q.next())
        return 0;
    // When several fanciers hold the same licence, the lowest id is taken.
    return RoundToInt(NumberValue(q.value(0)));
}

bool ReadOmniraClock(Database& db, ClockLink& link, ClockView& view)
{
    // Only finishDownload replaces the summary, so every earlier return leaves kNothingStored for
    // Finish.
    QString summary = kNothingStored;
    auto conversation = [&]() -> bool {
        if (!Opening(link, view))
            return false;
        link.BuildOwnerRequest();
        const Asked owner = AskForFancier(link, FancierBytes);
        if (owner == Asked::Cancelled)
            return false;
        if (owner == Asked::NoFancier) {
            // Here an owner missing from the clock refuses the whole download, whereas the check
            // counts it as an empty list.
            Message(70, 49);
            return false;
        }
        Download download;
        if (takeFancier(db, link, view, download) < 0)
            return false;
        const bool listed =
            ReadOmniraPigeons(link, [&](int n, const QString& r, const QString& record) {
                // Omnira record layout: chip at 0 to 7, country at 8 to 10, year at 11 to 12
                // (trimmed), and band at 14 to 20 with a "0" put in front. The fancier index is 0,
                // the only fancier taken, and there is no colour.
                download.pigeons.push_back({0, r.mid(0, 8), r.mid(8, 3), r.mid(11, 2).trimmed(),
                                            QLatin1Char('0') + r.mid(14, 7), sexOf(r), QVariant()});
                view.SetStatus(QString::number(n + 1) + QLatin1Char(' ') + record);
            });
        // Storing happens only when ReadOmniraPigeons reached the end of the list.
        return listed && finishDownload(db, view, download, &summary);
    };
    const bool done = conversation();
    // Finish runs on every path, including after a refusal or a stop.
    Finish(link, view, summary);
    return done;
}

bool ReadFleetyClock(Database& db, ClockLink& link, ClockView& view)
{
    QString summary = kNothingStored;
    auto conversation = [&]() -> bool {
        if (!Opening(link, view))
            return false;
        link.BuildSelectCommand(10);
        const Asked count = AskForFancier(link, CountBytes);
        if (count == Asked::Cancelled)
            return false;
        if (count == Asked::NoFancier) {
            Message(70, 49);
            return false;
        }
        const int highest = link.ReplyBuffer[5];
        if (highest == 255) {
            Refuse(QStringLiteral("The clock reports 256 or more fanciers; it cannot be read."));
            return false;
        }
        Download download;
        // The table has highest + 2 entries, so highest 3 gives 5. The owner check below keeps
        // every lookup within entries 0 to highest.
        std::vector<int> fancierTable(size_t(highest + 2), 0);
        for (int i = 0; i <= highest; ++i) {
            link.BuildFancierRequest(ClockLink::Byte(i));
            const Asked asked = AskForFancier(link, FancierBytes);
            if (asked == Asked::Cancelled)
                return false;
            // Every number up to highest must be present, so a fancier the clock reports as absent
            // ends the download.
            if (asked == Asked::NoFancier) {
                Message(70, 49);
                return false;
            }
            const int index = takeFancier(db, link, view, download);
            if (index < 0)
                return false;
            fancierTable[size_t(i)] = index;
        }
        for (int n = 0;; ++n) {
            link.BuildPigeonBlockRequest(HighByte(n), LowByte(n), QStringLiteral("0000"),
                                         QStringLiteral("0000"));
            const PigeonReply reply = AskForPigeon(link, FleetyPigeonBytes);
            if (reply.cancelled)
                return false;
            if (reply.end)
                break;
            // Byte 72 is the pigeon's clock fancier number, which is turned into a download index
            // through fancierTable.
            const int owner = link.ReplyBuffer[72];
            if (owner > highest) {
                Refuse(
                    QStringLiteral("Pigeon %1 of the clock names fancier number %2, but the clock "
                                   "holds fanciers 0 to %3 only; nothing was stored.")
                        .arg(n + 1)
                        .arg(owner)
                        .arg(highest));
                return false;
            }
            const QString& r = reply.record;
            // Fleety record layout: the 10-character band at 51 and the 4-character colour at 61,
            // taken as they are.
            const ClockDownload::Pigeon pigeon{fancierTable[size_t(owner)],
                                               r.mid(0, 8),
                                               r.mid(8, 3),
                                               r.mid(11, 2).trimmed(),
                                               r.mid(51, 10),
                                               sexOf(r),
                                               r.mid(61, 4)};
            view.SetStatus(
                QStringLiteral("%1 %2 %3 %4")
                    .arg(n)
                    .arg(pigeon.elcode,
                         pigeon.country + pigeon.year + QLatin1Char('-') + pigeon.band + pigeon.sex,
                         pigeon.color.toString()));
            download.pigeons.push_back(pigeon);
            DoEvents();
        }
        // Reached only after the clock has said the pigeon list ended.
        return finishDownload(db, view, download, &summary);
    };
    const bool done = conversation();
    Finish(link, view, summary);
    return done;
}
