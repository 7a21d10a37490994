// "From PC To Clock": the fancier or combine, the pigeons and the badges to a Valdar clock.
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

// Reads the pigeons and badges and refuses before the port opens when anything could not come back
// unchanged. It then runs the dialogue: ESC 1 with the fancier or combine record, ESC 10 with the
// names for a combine, ESC 5 with the count and each pigeon, then ESC 8 with the badges. sentCount
// is zeroed first and set only on Done, so every early return leaves it at 0.
TransferEnd SendToClock(TransferForm& form, const SendRequest& request, TransferView& view,
                        int* sentCount)
{
    const TransferNames& n = form.names();
    Database& db = form.db();
    if (sentCount)
        *sentCount = 0;

    QList<int> memberIds;
    QString combineName, error;
    std::vector<Pigeon> pigeons;
    // A read failure ends as Refused before any port is opened.
    if (!PigeonsToSend(form, request, &memberIds, &combineName, &pigeons, &error)) {
        MsgBox(QStringLiteral("The pigeons cannot be read:\n\n") + error, MsgButtons::Ok,
               MsgIcon::Warning, Title);
        return TransferEnd::Refused;
    }
    // Up to five badges, in the table's order, as the window shows them. A blank row is no
    // badge: with none the clock keeps the badges it has.
    QList<QVariant> badges;
    {
        QSqlQuery q;
        if (db.select(q, QStringLiteral("SELECT badge FROM badges ORDER BY id"))) {
            // The condition stops at five kept badges, and blank rows do not count toward the
            // five. A failed select leaves the list empty, so the badge steps are skipped.
            while (q.next() && badges.size() < 5) {
                if (!NullText(q.value(0)).isEmpty())
                    badges << q.value(0);
            }
        }
    }
    // What the clock could not give back as it went is said before anything goes: the
    // clock's list is replaced by the first record sent.
    const FancierFields shownFancier = form.FillFancierFields();
    // With no pigeons nothing is sent, so the clock's list stays as it is.
    if (pigeons.empty()) {
        MsgBox(form.text(n.korvane ? 34 : 85), MsgButtons::Ok, MsgIcon::Warning, Title);
        view.SetStatus(QStringLiteral("Nothing was sent."));
        return TransferEnd::NoPigeons;
    }
    {
        QStringList faults;
        // Only a single fancier's licence is checked; a combine's record carries the combine mark
        // instead.
        if (!request.combine && !Licence::IsValid(shownFancier.licence))
            faults << QStringLiteral("the fancier: ") + Licence::Refusal(shownFancier.licence);
        QList<PigeonLists::Pigeon> rows;
        for (const Pigeon& p : pigeons) {
            rows << PigeonLists::Pigeon{NullText(p.country),
                                        NullText(p.year),
                                        NullText(p.band),
                                        NullText(p.sex),
                                        NullText(p.elcode),
                                        {},
                                        QString()};
            // Country, year, band and chip are each checked for characters the code page lacks.
            // The message names the pigeon as Band::Shown writes it.
            for (const QVariant& v : {p.country, p.year, p.band, p.elcode}) {
                const QString missing = AnsiText::Unmappable(NullText(v));
                if (!missing.isEmpty())
                    faults << QStringLiteral("%1: \"%2\" holds %3, which the clock cannot show")
                                  .arg(Band::Shown(NullText(p.country), NullText(p.year),
                                                   NullText(p.band)),
                                       NullText(v), missing);
            }
        }
        // The fancier's name and licence, the combine name and each badge are checked the same
        // way.
        QStringList texts = {shownFancier.name, shownFancier.licence, combineName};
        for (const QVariant& b : badges)
            texts << NullText(b);
        for (const QString& v : texts) {
            const QString missing = AnsiText::Unmappable(v);
            if (!missing.isEmpty())
                faults << QStringLiteral("\"%1\" holds %2, which the clock cannot show")
                              .arg(v.trimmed(), missing);
        }
        // One fancier's list: also a chip another fancier's pigeon has (it could not come
        // back to him). A combine's members are several fanciers.
        faults << PigeonLists::Lines(
            request.combine ? PigeonLists::ListFaults(&rows)
                            : PigeonLists::Check(db, n.lists(), form.SelectedFancierId, &rows));
        if (!faults.isEmpty()) {
            // Only the first 20 lines are listed, however many there are.
            MsgBox(QStringLiteral("The clock could not give these back as they are, so nothing was "
                                  "sent:\n\n%1\n\nMend them "
                                  "first (the pigeon grid, the fancier's licence).")
                       .arg(faults.mid(0, 20).join(QLatin1Char('\n'))),
                   MsgButtons::Ok, MsgIcon::Warning, Title);
            view.SetStatus(QStringLiteral("Nothing was sent."));
            return TransferEnd::Refused;
        }
    }
    // The count record holds three digits: the clock is told a wrong count, which is said
    // before anything goes, and the clock's list is checked afterwards.
    if (pigeons.size() > CountRecordLimit &&
        !AskYesNo(QStringLiteral("The clock is told the number of pigeons in three digits: the %1 "
                                 "pigeons are announced "
                                 "as %2. Every pigeon is sent all the same, and the clock's list "
                                 "is read back afterwards "
                                 "to check that it holds them all.\n\nSend them?")
                      .arg(pigeons.size())
                      .arg(int(pigeons.size() % 1000)),
                  Title)) {
        // No ends the send as Cancelled, before the port is opened.
        view.SetStatus(QStringLiteral("Nothing was sent."));
        return TransferEnd::Cancelled;
    }

    ValdarLink link;
    // A port that cannot be opened ends as PortFailed with nothing sent.
    if (!link.Open(request.port, &error, request.device)) {
        MsgBox(PortUnusableText(request.port, error, request.device), MsgButtons::Ok,
               MsgIcon::Exclamation, Title);
        return TransferEnd::PortFailed;
    }
    // Every exchange below goes through talk and is judged by its Answer.
    Dialogue talk(link, request);
    // What the clock has acknowledged so far, for the message of a transfer that stops early.
    QString reached = QStringLiteral("nothing");
    // Once the clock took the fancier it holds what came after it only: that is said.
    auto stoppedAt = [&](const QString& how) {
        // The "send again" hint is added only once reached has moved past "nothing", that is,
        // after the fancier record was acknowledged.
        view.SetStatus(how + QStringLiteral(" The clock acknowledged %1.").arg(reached) +
                       (reached == QLatin1String("nothing")
                            ? QString()
                            : QStringLiteral(" What it holds is not complete: send again.")));
    };
    // Closes the link and hides the bar (-1) before reporting. Cancelled gives no box. HungUp
    // shows the port box and ends as PortFailed. A refusal shows the form's text unless quiet is
    // set, and ends as Refused.
    auto end = [&](Dialogue::Answer answer, bool quiet) {
        link.Close();
        view.SetProgress(-1);
        if (answer == Dialogue::Answer::Cancelled) {
            stoppedAt(QStringLiteral("Stopped."));
            return TransferEnd::Cancelled;
        }
        stoppedAt(answer == Dialogue::Answer::HungUp
                      ? QStringLiteral("Stopped: the port went away.")
                      : QStringLiteral("Stopped: the clock did not accept the data."));
        if (answer == Dialogue::Answer::HungUp) {
            MsgBox(PortGoneText(request.port, request.device), MsgButtons::Ok, MsgIcon::Exclamation,
                   Title);
            return TransferEnd::PortFailed;
        }
        if (!quiet)
            MsgBox(form.text(n.korvane ? 32 : 84), MsgButtons::Ok, MsgIcon::Warning, Title);
        return TransferEnd::Refused;
    };
    // A step that must be answered "J".
    auto step = [&](const QByteArray& bytes) { return talk.exchange(bytes); };

    view.SetStatus(QStringLiteral("Sending the fancier..."));
    const FancierFields& fields = shownFancier;
    // A combine with a blank name is sent as " ". A fancier's licence and name are trimmed before
    // fitting.
    const QByteArray fancier = request.combine
                                   ? CombineRecord(NullText(combineName, QStringLiteral(" ")))
                                   : FancierRecord(fields.licence.trimmed(), fields.name.trimmed());
    // Both the command and the record must be answered Yes. Unlike a pigeon record, a No here ends
    // the send at once.
    for (const QByteArray& bytes : {QByteArray(1, Esc) + char(1), AppendChecksum(fancier)}) {
        const auto answer = step(bytes);
        if (answer != Dialogue::Answer::Yes)
            return end(answer, false);
    }
    // Updated only after both bytes were acknowledged.
    reached = request.combine ? QStringLiteral("the combine") : QStringLiteral("the fancier");
    Pause(request.pauseMs); // the clock stores the fancier

    if (request.combine) {
        // ESC 10 and the checksummed names record, for a combine only.
        for (const QByteArray& bytes :
             {QByteArray(1, Esc) + char(10),
              AppendChecksum(NamesRecord(memberIds, request.memberNames))}) {
            const auto answer = step(bytes);
            if (answer != Dialogue::Answer::Yes)
                return end(answer, false);
        }
        reached = QStringLiteral("the combine and its members");
        Pause(request.pauseMs);
    }
    // Keeps the text of what preceded the pigeons, so the progress texts below can build on it.
    const QString before = reached;

    // ESC 5 opens the pigeon list. The count record that follows carries no checksum.
    auto answer = talk.command(5);
    if (answer != Dialogue::Answer::Yes)
        return end(answer, false);
    // Only three digits go: 1234 pigeons are announced as "234", which the question above warned
    // of.
    answer = step(CountRecord(int(pigeons.size())));
    if (answer != Dialogue::Answer::Yes)
        return end(answer, false);

    view.SetProgress(0);
    const QString mark = form.SexMark();
    // i advances only on Yes. A refused pigeon is sent again until it is accepted, the user
    // cancels or the port goes, with no limit on retries.
    for (size_t i = 0; i < pigeons.size();) {
        const Pigeon& p = pigeons[i];
        int member = 0;
        // The mark is the owner's place among the three member ids. Ids {12, 30, 0} and owner 30
        // give 2. A fancier's send gets 0 because no id is positive. This reads three entries, so
        // memberIds must hold at least three.
        for (int k = 0; k < 3 && member == 0; ++k) {
            if (memberIds[k] > 0 && p.owner.toInt() == memberIds[k])
                member = k + 1;
        }
        view.SetStatus(QStringLiteral("Pigeon %1 of %2").arg(i + 1).arg(pigeons.size()));
        answer = step(
            AppendChecksum(PigeonRecord(p.country, member, p.year, p.band, p.sex, p.elcode, mark)));
        // Cancel or a lost port ends the send; a No falls through to a retry.
        if (answer == Dialogue::Answer::Cancelled || answer == Dialogue::Answer::HungUp)
            return end(answer, false);
        if (answer == Dialogue::Answer::Yes) {
            ++i;
            reached = QStringLiteral("%1 and %2 of the %3 pigeons")
                          .arg(before)
                          .arg(i)
                          .arg(pigeons.size());
        } else {
            // The same pigeon goes again, after a breath: a clock that refuses it again and
            // again is not flooded, and Cancel stays at hand.
            Pause(RefusedPauseMs);
        }
        // Counts acknowledged pigeons only: 3 of 7 gives 42.
        view.SetProgress(int(i * 100 / pigeons.size()));
    }

    // Without badges ESC 8 is never sent, so the clock keeps the badges it has.
    if (!badges.isEmpty()) {
        for (const QByteArray& bytes :
             {QByteArray(1, Esc) + char(8), AppendChecksum(BadgeCountRecord(int(badges.size())))}) {
            answer = step(bytes);
            // A badge refusal is quiet: the status still tells how far it got, and the result is
            // Refused.
            if (answer != Dialogue::Answer::Yes)
                return end(answer, true); // no message for the badges, as the clock may have none
        }
        for (int i = 0; i < badges.size();) {
            // Badges are retried the same way as pigeons, one at a time until each is answered
            // Yes.
            answer = step(AppendChecksum(BadgeRecord(badges.at(i))));
            if (answer == Dialogue::Answer::Cancelled || answer == Dialogue::Answer::HungUp)
                return end(answer, false);
            if (answer == Dialogue::Answer::Yes) {
                ++i;
                reached = QStringLiteral("%1 and all %2 pigeons, and %3 of the %4 badges")
                              .arg(before)
                              .arg(pigeons.size())
                              .arg(i)
                              .arg(badges.size());
            } else {
                Pause(RefusedPauseMs); // the same badge again, after a breath
            }
        }
    }
    // Reached only when every pigeon and badge was acknowledged. sentCount is set just after the
    // link is closed.
    link.Close();
    if (sentCount)
        *sentCount = int(pigeons.size());
    const QString who =
        request.combine ? QStringLiteral("the combine") : QStringLiteral("the fancier");
    const QString sentPigeons =
        Counted(int(pigeons.size()), QStringLiteral("pigeon"), QStringLiteral("pigeons"));
    // The badges are named only when some were sent.
    view.SetStatus(badges.isEmpty()
                       ? QStringLiteral("Sent to the clock: %1 and %2.").arg(who, sentPigeons)
                       : QStringLiteral("Sent to the clock: %1, %2 and %3.")
                             .arg(who, sentPigeons,
                                  Counted(int(badges.size()), QStringLiteral("badge"),
                                          QStringLiteral("badges"))));
    return TransferEnd::Done;
}
