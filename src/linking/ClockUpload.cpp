/*
 * Sends one fancier and his pigeons to the clock over the link, after two checks that can stop it
 * before anything goes. unreturnable gathers licence and list faults, and unsendable gathers texts
 * with characters the clock's code page lacks. Only when both are empty does UpdateClock run the
 * conversation. That conversation is an optional Fleety select, then the fancier record, then the
 * window's save hook, then a "999999" marker record, then one numbered record per pigeon. Finish
 * is called after it on every path, with a summary that grows as each stage is accepted.
 */
#include "linking/ClockConversation.h"
#include "linking/ClockRecords.h"
#include "linking/ClockTransfer.h"

#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/junior/AnsiText.h"
#include "shell/PigeonLists.h"
#include "shell/PigeonValues.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QSqlQuery>
#include <array>
#include <vector>

using namespace ClockConversation;

namespace
{

// The texts of the fancier and his pigeons that hold a character the clock's code page
// lacks, one line each ("Name: Ł"); empty when everything can be sent as it stands.
QStringList unsendable(Database& db, int fancierId)
{
    QStringList found;
    // Each value is checked as text; a line is added only when AnsiText::Unmappable names
    // characters, so a null or empty value adds nothing.
    auto check = [&found](const QString& what, const QVariant& value) {
        const QString missing = AnsiText::Unmappable(Text(value));
        if (!missing.isEmpty())
            found << QStringLiteral("%1 \"%2\": %3").arg(what, Text(value), missing);
    };
    QSqlQuery q;
    if (db.select(
            q, QStringLiteral("SELECT licence, name, adress, zip, city FROM fanciers WHERE id = ?"),
            {fancierId}) &&
        q.next()) {
        // The labels are matched to the query's columns by position, so the two must be kept in
        // the same order.
        const char* const fields[] = {"Licence", "Name", "Address", "Zip", "City"};
        for (int i = 0; i < 5; ++i)
            check(QLatin1String(fields[i]), q.value(i));
    }
    if (db.select(q,
                  QStringLiteral("SELECT elcode, country, year, band, sex, color FROM pigeons "
                                 "WHERE fancier = ?"),
                  {fancierId})) {
        // Every pigeon text is reported under the one label "Pigeon"; the line still shows the
        // value itself, so the user can find it in the list.
        while (q.next()) {
            for (int i = 0; i < 6; ++i)
                check(QStringLiteral("Pigeon"), q.value(i));
        }
    }
    return found;
}

// What the clock could not give back as it went: a licence that is none of the rule's, the
// stored list's chips that are no chips, a chip or a band twice.
QStringList unreturnable(Database& db, const UploadSettings& settings)
{
    QStringList faults;
    const QString licence = Text(db.scalar(
        QStringLiteral("SELECT licence FROM fanciers WHERE id = ?"), {settings.fancierId}));
    // The licence is checked whether or not the caller gives listFaults; only the list check is
    // swapped out.
    if (!Licence::IsValid(licence))
        faults << QStringLiteral("the fancier: ") + Licence::Refusal(licence);
    // When the window gives its own fault list, the stored list is not read at all; the grid, as
    // it will be saved, is what gets sent.
    if (settings.listFaults) {
        faults << settings.listFaults();
        return faults;
    }
    QSqlQuery q;
    QList<PigeonLists::Pigeon> rows;
    if (db.select(q,
                  QStringLiteral(
                      "SELECT country, year, band, sex, elcode FROM pigeons WHERE fancier = ?"),
                  {settings.fancierId})) {
        // The chip is trimmed so that blanks around a stored chip do not count as a fault; the
        // other fields go in as stored.
        while (q.next())
            rows << PigeonLists::Pigeon{
                Text(q.value(0)), Text(q.value(1)),           Text(q.value(2)),
                Text(q.value(3)), Text(q.value(4)).trimmed(), {},
                QString()};
    }
    faults << PigeonLists::Lines(PigeonLists::ListFaults(&rows));
    return faults;
}

} // namespace

bool UpdateClock(Database& db, ClockLink& link, const UploadSettings& settings, ClockView& view)
{
    // What could not come back as it went is said before the clock's list is replaced.
    const QStringList faults = unreturnable(db, settings);
    // At most the first 20 faults are listed in the box, so a very faulty list still gives a box
    // that fits the screen.
    if (!faults.isEmpty()) {
        MsgBox(QStringLiteral("The clock could not give these back as they are, so nothing was "
                              "sent:\n\n%1\n\nMend them "
                              "first (the list, the fancier's licence).")
                   .arg(faults.mid(0, 20).join(QLatin1Char('\n'))),
               MsgButtons::Ok, MsgIcon::Exclamation, Translate(48));
        view.SetStatus(QStringLiteral("Nothing was sent to the clock."));
        return false;
    }
    // A character the clock cannot show is never sent as "?" without a word.
    const QStringList bad = unsendable(db, settings.fancierId);
    if (!bad.isEmpty()) {
        MsgBox(QStringLiteral(
                   "These texts hold characters the clock cannot show, so nothing was sent:\n\n") +
                   bad.join(QLatin1Char('\n')) +
                   QStringLiteral("\n\nChange them in the fancier window or in the list first."),
               MsgButtons::Ok, MsgIcon::Exclamation, Translate(48));
        view.SetStatus(QStringLiteral("Nothing was sent to the clock."));
        return false;
    }
    // Until the clock has taken the fancier record, nothing of the list is in it.
    QString summary = QStringLiteral("Update Clock ended early: nothing was sent to the clock.");
    QString cut; // what the clock's widths cut of the fancier record
    // Any false return leaves summary at whatever the last accepted stage set, and the Finish call
    // after the lambda reports it.
    auto conversation = [&]() -> bool {
        if (!Opening(link, view))
            return false;
        // Option 0 sends no select command; options 1 and 2 select with 1 and 2 in turn. A
        // non-Fleety clock never gets the command, whatever the option.
        if (settings.fleety && (settings.option == 1 || settings.option == 2)) {
            link.BuildSelectCommand(settings.option == 1 ? 1 : 2);
            const ClockLink::Outcome selected =
                link.ExchangeUntilAccepted(WaitShort, [&link](std::int16_t result) {
                    return result == 0 && link.ReplyStatus() == 5;
                });
            if (selected == ClockLink::Outcome::Refused) {
                Message(55, 48);
                link.Refuse();
            }
            if (selected != ClockLink::Outcome::Accepted)
                return false;
        }

        // The record buffer is cleared before the fancier fields go in, so no bytes are left over
        // from an earlier record.
        link.ClearRecordData();
        QSqlQuery fancier;
        if (!db.select(fancier,
                       QStringLiteral("SELECT licence, name, adress, zip, city, kxx, kyy "
                                      "FROM fanciers WHERE id = ?"),
                       {settings.fancierId}) ||
            !fancier.next()) {
            Message(56, 57);
            return false;
        }
        FillFancierRecord(link.RecordData, fancier.value(0), fancier.value(1), fancier.value(2),
                          fancier.value(3), fancier.value(4), fancier.value(5), fancier.value(6));
        // The status shows the first 33 characters of the record, with any cut text named in
        // brackets.
        cut = CutForClock(fancier.value(1), fancier.value(2), fancier.value(3), fancier.value(4));
        fancier.finish();
        // Licence and name as the clock gets them; a text too long for the clock is named.
        view.SetStatus(
            RecordText(link.RecordData, 33) +
            (cut.isEmpty() ? QString() : QStringLiteral("  (") + cut + QLatin1Char(')')));
        DoEvents();
        link.BuildFancierUpload();
        const ClockLink::Outcome sent =
            link.ExchangeUntilAccepted(WaitLong, [&view, &link](std::int16_t result) {
                if (result != 0)
                    return false;
                if (link.ReplyStatus() == 4)
                    return true; // refused, not busy
                view.SetWaitStatus(Translate(54) + QString::number(link.ReplyStatus()));
                return false;
            });
        if (sent == ClockLink::Outcome::Refused) {
            Message(55, 48);
            link.Refuse();
        }
        if (sent != ClockLink::Outcome::Accepted)
            return false;
        // From here on the clock has taken the fancier, so an early end may leave a part of the
        // list in it.
        summary = QStringLiteral("Update Clock ended early: the clock may hold part of the list.");

        // A false return from the save hook stops the upload before any pigeon goes; Finish is
        // still sent.
        if (settings.saveList && !settings.saveList())
            return false;
        DoEvents();
        if (link.Stopping())
            return false;

        link.ClearRecordData();
        // 31 bytes per pigeon record for a Fleety clock, 24 for the others.
        const int length = settings.fleety ? 31 : 24;
        QSqlQuery pigeons;
        if (!db.select(pigeons,
                       QStringLiteral("SELECT elcode, country, year, band, sex, color FROM pigeons "
                                      "WHERE fancier = ? ORDER BY year, country, band"),
                       {settings.fancierId}))
            return false;
        // All rows are read and the query finished before the first exchange, so no query stays
        // open while the clock is waited on.
        std::vector<std::array<QVariant, 6>> rows;
        while (pigeons.next())
            rows.push_back({pigeons.value(0), pigeons.value(1), pigeons.value(2), pigeons.value(3),
                            pigeons.value(4), pigeons.value(5)});
        pigeons.finish();
        // With no pigeons the fancier alone counts as a full upload, and no marker record is sent.
        if (rows.empty()) {
            summary =
                QStringLiteral("Sent to the clock: the fancier%1, without pigeons.")
                    .arg(cut.isEmpty() ? QString() : QStringLiteral(" (") + cut + QLatin1Char(')'));
            return true;
        }

        // The marker goes out as record number 0 with length 8, before the pigeons numbered from
        // 1. Its callback only shows each result and reply status and never returns true.
        PutField(link.RecordData, 0, QStringLiteral("999999"), 6);
        view.SetStatus(QStringLiteral("999999"));
        link.BuildPigeonUpload(0, 0, 8);
        const ClockLink::Outcome marked =
            link.ExchangeUntilAccepted(WaitLong, [&view, &link](std::int16_t result) {
                view.SetStatus(QStringLiteral("%1 %2").arg(result).arg(link.ReplyStatus()));
                return false;
            });
        if (marked != ClockLink::Outcome::Accepted)
            return false;

        int n = 1;
        for (const auto& p : rows) {
            FillPigeonRecord(link.RecordData, p[0], p[1], p[2], p[3], p[4], p[5], settings.fleety);
            view.SetStatus(QString::number(n) + QLatin1Char(' ') +
                           RecordText(link.RecordData, int(link.RecordData.size())));
            DoEvents();
            // The pigeon's number n, which counts from 1, is split into two bytes for the command;
            // the record length depends on the clock kind chosen above.
            link.BuildPigeonUpload(HighByte(n), LowByte(n), ClockLink::Byte(length));
            if (link.ExchangeUntilAccepted(WaitPigeon) != ClockLink::Outcome::Accepted)
                return false;
            ++n;
        }
        summary =
            QStringLiteral("Sent to the clock: the fancier%1 and %2.")
                .arg(
                    cut.isEmpty() ? QString() : QStringLiteral(" (") + cut + QLatin1Char(')'),
                    Counted(int(rows.size()), QStringLiteral("pigeon"), QStringLiteral("pigeons")));
        return true;
    };
    const bool done = conversation();
    Finish(link, view, summary);
    return done;
}
