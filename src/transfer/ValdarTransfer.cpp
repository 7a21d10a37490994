#include "ValdarTransfer.h"

#include "AnsiText.h"
#include "Backups.h"
#include "Events.h"
#include "General.h"
#include "MessageBox.h"
#include "PigeonLists.h"
#include "PigeonValues.h"
#include "ValdarRecords.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>
#include <vector>

using namespace ValdarRecords;

namespace
{

const QString kTitle = QStringLiteral("Valdor");
constexpr int kRefusedPauseMs = 50; // before a refused record goes again

struct Pigeon {
    QVariant owner, country, year, band, sex, elcode;
};

// One exchange: the bytes out, the answer in. True when the answer begins with "J".
class Dialogue
{
public:
    Dialogue(ValdarLink& link, const SendRequest& request) : m_link(link), m_request(request) {}

    enum class Answer { Yes, No, Cancelled, HungUp };
    Answer exchange(const QByteArray& bytes)
    {
        if (!m_link.Send(bytes))
            return Answer::HungUp;
        switch (m_link.WaitForReply(1, m_request.cancelled)) {
        case ValdarLink::Wait::Cancelled:
        case ValdarLink::Wait::TimedOut: // no limit is set here
            return Answer::Cancelled;
        case ValdarLink::Wait::HungUp:
            return Answer::HungUp;
        case ValdarLink::Wait::Reply:
            break;
        }
        return m_link.CollectReply().startsWith('J') ? Answer::Yes : Answer::No;
    }
    // A command: ESC and its byte.
    Answer command(char code) { return exchange(QByteArray(1, Esc) + code); }

private:
    ValdarLink& m_link;
    const SendRequest& m_request;
};

} // namespace

namespace
{
// Which pigeons go: the combine's members' (with their places), or the current fancier's,
// in the order of country, year and band.
bool PigeonsToSend(TransferForm& form, const SendRequest& request, QList<int>* memberIds,
                   QString* combineName, std::vector<Pigeon>* pigeons, QString* error)
{
    const TransferNames& n = form.names();
    Database& db = form.db();
    *memberIds = {0, 0, 0};
    if (request.combine) {
        for (const TransferForm::Combine& c : form.Combines()) {
            if (c.id == request.combineId)
                *combineName = c.name;
        }
        QSqlQuery q;
        if (db.select(q, QStringLiteral("SELECT l1, l2, l3 FROM combine WHERE id = ?"),
                      {request.combineId}) &&
            q.next() && NumberValue(q.value(0)) > 0) {
            for (int k = 0; k < 3 && NumberValue(q.value(k)) > 0; ++k)
                (*memberIds)[k] = int(NumberValue(q.value(k)));
        }
    }
    QList<int> owners;
    for (const int id : *memberIds) {
        if (id > 0)
            owners << id;
    }
    if (owners.isEmpty())
        owners << form.SelectedFancierId;
    QSqlQuery q;
    const QString sql =
        QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %1 IN (%8) ORDER BY %2, %3, %4")
            .arg(n.owner, n.country, n.year, n.band, n.sex, n.elcode, n.pigeonTable,
                 QStringList(int(owners.size()), QStringLiteral("?")).join(QLatin1Char(',')));
    QVariantList values;
    for (const int id : owners)
        values << id;
    if (!db.select(q, sql, values, error))
        return false;
    pigeons->clear();
    while (q.next())
        pigeons->push_back(
            {q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
    return true;
}

// The clock's fancier (ESC 2): licence 12 and name 20 in an answer of 100 characters.
ValdarLink::Wait ReadClockFancier(ValdarLink& link, const std::function<bool()>& cancelled,
                                  QString* fancier)
{
    if (!link.Send(QByteArray(1, Esc) + char(2)))
        return ValdarLink::Wait::HungUp;
    const ValdarLink::Wait wait = link.WaitForReply(99, cancelled);
    if (wait == ValdarLink::Wait::Reply)
        *fancier = AnsiText::Decode(link.CollectReply());
    return wait;
}

// The clock's pigeon records (ESC 6): the count, then each record after the PC's "J".
// The count answer has three digits too: when the PC knows how many it sent (a check after a
// send), a count that is that number's last three digits stands for it.
ValdarLink::Wait ReadClockPigeons(ValdarLink& link, const std::function<bool()>& cancelled,
                                  TransferView& view, QStringList* records, int sent = -1)
{
    const QByteArray ack = QByteArrayLiteral("J\r");
    if (!link.Send(QByteArray(1, Esc) + char(6)))
        return ValdarLink::Wait::HungUp;
    ValdarLink::Wait wait = link.WaitForReply(3, cancelled);
    if (wait != ValdarLink::Wait::Reply)
        return wait;
    int count = qMax(0, int(NumberValue(QString::fromLatin1(link.CollectReply().left(3)))));
    if (sent > 999 && count == sent % 1000)
        count = sent;
    link.Send(ack);
    view.SetProgress(0);
    for (int i = 1; i <= count; ++i) {
        view.SetStatus(QStringLiteral("Pigeon %1 of %2").arg(i).arg(count));
        wait = link.WaitForReply(107, cancelled);
        if (wait != ValdarLink::Wait::Reply)
            return wait;
        view.SetProgress(i * 100 / count); // the bar shows what has come
        *records << AnsiText::Decode(link.CollectReply());
        link.Send(ack);
    }
    return ValdarLink::Wait::Reply;
}

} // namespace

ClockPigeon FromClockRecord(const QString& r)
{
    return {NullText(r.mid(0, 2), QStringLiteral("XX")),
            NullText(r.mid(6, 2), QStringLiteral("00")),
            NullText(r.mid(8, 7), QStringLiteral("00000000000")),
            NullText(r.mid(15, 1), QStringLiteral(" ")), r.mid(16, 10).left(8).trimmed()};
}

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
    if (!PigeonsToSend(form, request, &memberIds, &combineName, &pigeons, &error)) {
        MsgBox(QStringLiteral("The pigeons cannot be read:\n\n") + error, MsgButtons::Ok,
               MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    }
    // Up to five badges, in the table's order, as the window shows them. A blank row is no
    // badge: with none the clock keeps the badges it has.
    QList<QVariant> badges;
    {
        QSqlQuery q;
        if (db.select(q, QStringLiteral("SELECT badge FROM badges ORDER BY id"))) {
            while (q.next() && badges.size() < 5) {
                if (!NullText(q.value(0)).isEmpty())
                    badges << q.value(0);
            }
        }
    }
    // What the clock could not give back as it went is said before anything goes: the
    // clock's list is replaced by the first record sent.
    const FancierFields shownFancier = form.FillFancierFields();
    if (pigeons.empty()) {
        MsgBox(form.text(n.korvane ? 34 : 85), MsgButtons::Ok, MsgIcon::Warning, kTitle);
        view.SetStatus(QStringLiteral("Nothing was sent."));
        return TransferEnd::NoPigeons;
    }
    {
        QStringList faults;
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
            for (const QVariant& v : {p.country, p.year, p.band, p.elcode}) {
                const QString missing = AnsiText::Unmappable(NullText(v));
                if (!missing.isEmpty())
                    faults << QStringLiteral("%1: \"%2\" holds %3, which the clock cannot show")
                                  .arg(Band::Shown(NullText(p.country), NullText(p.year),
                                                   NullText(p.band)),
                                       NullText(v), missing);
            }
        }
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
            MsgBox(QStringLiteral("The clock could not give these back as they are, so nothing was "
                                  "sent:\n\n%1\n\nMend them "
                                  "first (the pigeon grid, the fancier's licence).")
                       .arg(faults.mid(0, 20).join(QLatin1Char('\n'))),
                   MsgButtons::Ok, MsgIcon::Warning, kTitle);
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
                  kTitle)) {
        view.SetStatus(QStringLiteral("Nothing was sent."));
        return TransferEnd::Cancelled;
    }

    ValdarLink link;
    if (!link.Open(request.port, &error)) {
        MsgBox(PortUnusableText(request.port, error), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        return TransferEnd::PortFailed;
    }
    Dialogue talk(link, request);
    // What the clock has acknowledged so far, for the message of a transfer that stops early.
    QString reached = QStringLiteral("nothing");
    // Once the clock took the fancier it holds what came after it only: that is said.
    auto stoppedAt = [&](const QString& how) {
        view.SetStatus(how + QStringLiteral(" The clock acknowledged %1.").arg(reached) +
                       (reached == QLatin1String("nothing")
                            ? QString()
                            : QStringLiteral(" What it holds is not complete: send again.")));
    };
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
            MsgBox(PortGoneText(request.port), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
            return TransferEnd::PortFailed;
        }
        if (!quiet)
            MsgBox(form.text(n.korvane ? 32 : 84), MsgButtons::Ok, MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    };
    // A step that must be answered "J".
    auto step = [&](const QByteArray& bytes) { return talk.exchange(bytes); };

    view.SetStatus(QStringLiteral("Sending the fancier..."));
    const FancierFields& fields = shownFancier;
    const QByteArray fancier = request.combine
                                   ? CombineRecord(NullText(combineName, QStringLiteral(" ")))
                                   : FancierRecord(fields.licence.trimmed(), fields.name.trimmed());
    for (const QByteArray& bytes : {QByteArray(1, Esc) + char(1), AppendChecksum(fancier)}) {
        const auto answer = step(bytes);
        if (answer != Dialogue::Answer::Yes)
            return end(answer, false);
    }
    reached = request.combine ? QStringLiteral("the combine") : QStringLiteral("the fancier");
    Pause(request.pauseMs); // the clock stores the fancier

    if (request.combine) {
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
    const QString before = reached;

    auto answer = talk.command(5);
    if (answer != Dialogue::Answer::Yes)
        return end(answer, false);
    answer = step(CountRecord(int(pigeons.size())));
    if (answer != Dialogue::Answer::Yes)
        return end(answer, false);

    view.SetProgress(0);
    const QString mark = form.SexMark();
    for (size_t i = 0; i < pigeons.size();) {
        const Pigeon& p = pigeons[i];
        int member = 0;
        for (int k = 0; k < 3 && member == 0; ++k) {
            if (memberIds[k] > 0 && p.owner.toInt() == memberIds[k])
                member = k + 1;
        }
        view.SetStatus(QStringLiteral("Pigeon %1 of %2").arg(i + 1).arg(pigeons.size()));
        answer = step(
            AppendChecksum(PigeonRecord(p.country, member, p.year, p.band, p.sex, p.elcode, mark)));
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
            Pause(kRefusedPauseMs);
        }
        view.SetProgress(int(i * 100 / pigeons.size()));
    }

    if (!badges.isEmpty()) {
        for (const QByteArray& bytes :
             {QByteArray(1, Esc) + char(8), AppendChecksum(BadgeCountRecord(int(badges.size())))}) {
            answer = step(bytes);
            if (answer != Dialogue::Answer::Yes)
                return end(answer, true); // no message for the badges, as the clock may have none
        }
        for (int i = 0; i < badges.size();) {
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
                Pause(kRefusedPauseMs); // the same badge again, after a breath
            }
        }
    }
    link.Close();
    if (sentCount)
        *sentCount = int(pigeons.size());
    const QString who =
        request.combine ? QStringLiteral("the combine") : QStringLiteral("the fancier");
    const QString sentPigeons =
        Counted(int(pigeons.size()), QStringLiteral("pigeon"), QStringLiteral("pigeons"));
    view.SetStatus(badges.isEmpty()
                       ? QStringLiteral("Sent to the clock: %1 and %2.").arg(who, sentPigeons)
                       : QStringLiteral("Sent to the clock: %1, %2 and %3.")
                             .arg(who, sentPigeons,
                                  Counted(int(badges.size()), QStringLiteral("badge"),
                                          QStringLiteral("badges"))));
    return TransferEnd::Done;
}

TransferEnd CheckClock(TransferForm& form, const SendRequest& request, TransferView& view,
                       ReadBack* result)
{
    *result = ReadBack();
    QList<int> memberIds;
    QString combineName, error;
    std::vector<Pigeon> sent;
    if (!PigeonsToSend(form, request, &memberIds, &combineName, &sent, &error)) {
        MsgBox(QStringLiteral("The pigeons cannot be read:\n\n") + error, MsgButtons::Ok,
               MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    }
    ValdarLink link;
    if (!link.Open(request.port, &error)) {
        MsgBox(PortUnusableText(request.port, error), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        return TransferEnd::PortFailed;
    }
    view.SetStatus(QStringLiteral("Reading the clock's list back..."));
    QString fancier;
    QStringList records;
    ValdarLink::Wait wait = ReadClockFancier(link, request.cancelled, &fancier);
    if (wait == ValdarLink::Wait::Reply)
        wait = ReadClockPigeons(link, request.cancelled, view, &records, int(sent.size()));
    link.Close();
    view.SetProgress(-1);
    if (wait == ValdarLink::Wait::HungUp) {
        MsgBox(PortGoneText(request.port), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        return TransferEnd::PortFailed;
    }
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
    return result->same() ? TransferEnd::Done : TransferEnd::Refused;
}

TransferEnd ReceiveFromClock(TransferForm& form, const ReceiveRequest& request, TransferView& view)
{
    const TransferNames& n = form.names();
    Database& db = form.db();
    const int owner = form.SelectedFancierId;
    view.SetStatus(QString());
    if (owner != 0 &&
        db.scalar(
              QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(n.pigeonTable, n.owner),
              {owner})
                .toInt() > 0 &&
        !AskYesNo(form.text(n.korvane ? 35 : 71) + QStringLiteral(" ?"), kTitle)) {
        view.SetStatus(QStringLiteral("Nothing was read or changed."));
        return TransferEnd::Refused;
    }

    ValdarLink link;
    QString error;
    if (!link.Open(request.port, &error)) {
        MsgBox(PortUnusableText(request.port, error), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        return TransferEnd::PortFailed;
    }
    auto stopped = [&](ValdarLink::Wait wait) {
        link.Close();
        view.SetProgress(-1);
        if (wait == ValdarLink::Wait::HungUp) {
            MsgBox(PortGoneText(request.port), MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
            return TransferEnd::PortFailed;
        }
        view.SetStatus(QStringLiteral("Stopped: nothing was stored."));
        return TransferEnd::Cancelled;
    };

    view.SetStatus(QStringLiteral("Reading the fancier..."));
    QString fancier;
    const ValdarLink::Wait wait = ReadClockFancier(link, request.cancelled, &fancier);
    if (wait != ValdarLink::Wait::Reply)
        return stopped(wait);
    const QString licence = fancier.mid(0, 12), name = fancier.mid(12, 20);
    // A clock that holds no fancier (nothing was ever sent to it, or it was cleared) has
    // nothing to read: the shown fancier is not blanked with it.
    if (licence.trimmed().isEmpty() && name.trimmed().isEmpty()) {
        link.Close();
        view.SetStatus(QStringLiteral("Nothing was stored."));
        MsgBox(QStringLiteral("The clock holds no fancier (no licence, no name): there is nothing "
                              "to read. Nothing was "
                              "stored."),
               MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        return TransferEnd::Refused;
    }
    // Twelve "0" are a combine's mark: its pigeons belong to its members, never to one
    // fancier, and a fancier never takes a combine's name.
    const FancierFields shown = form.FillFancierFields();
    Licence::FromClock read = Licence::ReadFromClock(licence);
    // The licence this fancier was sent with comes back as he has it.
    if (owner != 0 && !shown.licence.trimmed().isEmpty() &&
        Licence::ForClock(shown.licence) == licence.toLatin1())
        read = {Licence::FromClock::Kind::Licence, shown.licence.trimmed()};
    auto refuse = [&](const QString& why) {
        link.Close();
        view.SetStatus(QStringLiteral("Nothing was stored."));
        MsgBox(why + QStringLiteral("\n\nNothing was stored."), MsgButtons::Ok,
               MsgIcon::Exclamation, kTitle);
        return TransferEnd::Refused;
    };
    if (read.kind == Licence::FromClock::Kind::Combine)
        return refuse(
            QStringLiteral(
                "The clock holds the combine \"%1\", not a fancier: its pigeons belong to the "
                "combine's members, so they are not read into one fancier.")
                .arg(name.trimmed()));
    if (read.kind == Licence::FromClock::Kind::Invalid)
        return refuse(
            QStringLiteral(
                "The clock holds \"%1\" with the licence \"%2\": a licence is %3 digits or none.")
                .arg(name.trimmed(), read.licence)
                .arg(Licence::Digits));
    // The shown fancier takes the clock's name and licence: when they are another's, that
    // is said before anything is replaced.
    view.SetStatus(QString()); // no seconds are counted while the user reads a question
    if (owner != 0 &&
        (shown.name.trimmed().left(20) != name.trimmed() ||
         shown.licence.trimmed() != read.licence) &&
        !AskYesNo(
            QStringLiteral("The clock holds the fancier \"%1\" (licence %2). Store him, with the "
                           "clock's pigeons, in "
                           "place of \"%3\" (licence %4) ?\n\nTo keep %3, answer No and %5.")
                .arg(name.trimmed(), read.licence.isEmpty() ? QStringLiteral("none") : read.licence,
                     shown.name.trimmed(),
                     shown.licence.trimmed().isEmpty() ? QStringLiteral("none")
                                                       : shown.licence.trimmed(),
                     n.korvane
                         ? QStringLiteral("choose New first")
                         : QStringLiteral(
                               "add a new fancier in the fancier window, then choose him here")),
            kTitle)) {
        link.Close();
        view.SetStatus(QStringLiteral("Nothing was stored."));
        return TransferEnd::Refused;
    }
    // A licence is one fancier's: a fancier the database holds already is read into him,
    // not into another or a new one.
    if (!read.licence.isEmpty()) {
        QSqlQuery q;
        if (db.select(q,
                      QStringLiteral("SELECT %1, %2 FROM %3 WHERE id <> ? ORDER BY id")
                          .arg(n.name, n.licence, n.fancierTable),
                      {owner})) {
            while (q.next()) {
                if (NullText(q.value(1), QString()) == read.licence)
                    return refuse(
                        QStringLiteral(
                            "The clock holds \"%1\" (licence %2), who is stored already as \"%3\". "
                            "A licence is one fancier's: to read the clock into %3, choose him and "
                            "read again.")
                            .arg(name.trimmed(), read.licence,
                                 NullText(q.value(0), QStringLiteral(" "))));
            }
        }
    }

    QStringList records;
    const ValdarLink::Wait listed = ReadClockPigeons(link, request.cancelled, view, &records);
    if (listed != ValdarLink::Wait::Reply)
        return stopped(listed);
    link.Close();
    view.SetProgress(-1);

    // The clock keeps seven characters of a band and none of the other fields (colour, ...):
    // a pigeon the fancier had, with the same chip, country and year and a band that ends in
    // the clock's, keeps its own band and fields.
    const PigeonLists::Table& t = n.lists();
    QStringList fieldNames = db.fieldNames(n.pigeonTable);
    for (QString& f : fieldNames)
        f = f.toLower();
    QList<QVariantList> earlier;
    if (owner != 0) {
        QStringList quoted;
        for (const QString& f : fieldNames)
            quoted << db.dialect().id(f);
        QSqlQuery q;
        QString why;
        if (!db.select(q,
                       QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                           .arg(quoted.join(QLatin1Char(',')), n.pigeonTable, n.owner),
                       {owner}, &why)) {
            MsgBox(QStringLiteral("Nothing was stored:\n\n") + why, MsgButtons::Ok,
                   MsgIcon::Warning, kTitle);
            return TransferEnd::Refused;
        }
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < fieldNames.size(); ++i)
                row << q.value(i);
            earlier << row;
        }
    }
    auto at = [&fieldNames](const QString& field) {
        return int(fieldNames.indexOf(field.toLower()));
    };
    const QStringList own = {t.owner, t.country, t.year, t.band, t.sex, t.elcode};
    QList<PigeonLists::Pigeon> pigeons;
    for (int i = 0; i < records.size(); ++i) {
        const ClockPigeon p = FromClockRecord(records.at(i));
        PigeonLists::Pigeon pigeon{p.country,
                                   p.year,
                                   p.band,
                                   p.sex,
                                   p.elcode,
                                   {},
                                   QStringLiteral("pigeon %1 of the clock").arg(i + 1)};
        for (int k = 0; k < earlier.size(); ++k) {
            const QVariantList& old = earlier.at(k);
            const QString oldBand = NullText(old.value(at(t.band)), QString());
            if (NullText(old.value(at(t.elcode)), QString()).left(8).toUpper() ==
                    p.elcode.toUpper() &&
                NullText(old.value(at(t.country)), QString()) == p.country &&
                NullText(old.value(at(t.year)), QString()) == p.year &&
                (oldBand.endsWith(p.band) || Band::Key(oldBand) == Band::Key(p.band))) {
                pigeon.band = oldBand;
                for (int f = 0; f < fieldNames.size(); ++f) {
                    if (!own.contains(fieldNames.at(f), Qt::CaseInsensitive))
                        pigeon.other.insert(fieldNames.at(f), old.at(f));
                }
                earlier.removeAt(k);
                break;
            }
        }
        pigeons << pigeon;
    }

    // Pigeons that cannot be stored (a chip that is no chip, a chip or a band twice in the
    // clock's list, a chip another fancier's pigeon carries) are named before anything is
    // stored: the others are stored only on Yes.
    int leftOut = 0;
    {
        QList<PigeonLists::Pigeon> checked = pigeons;
        const QList<PigeonLists::Fault> faults = PigeonLists::Check(db, t, owner, &checked);
        if (!faults.isEmpty()) {
            const QList<PigeonLists::Pigeon> kept = PigeonLists::Without(checked, faults);
            leftOut = int(pigeons.size() - kept.size());
            const bool unreadable = faults.constFirst().row < 0;
            if (!unreadable && kept.isEmpty()) {
                // Nothing of the clock's list can be stored: no fancier is made or changed for it.
                MsgBox(QStringLiteral(
                           "None of the clock's %1 can be stored:\n\n%2\n\nNothing was stored.")
                           .arg(Counted(int(pigeons.size()), QStringLiteral("pigeon"),
                                        QStringLiteral("pigeons")))
                           .arg(PigeonLists::Lines(faults).mid(0, 20).join(QLatin1Char('\n'))),
                       MsgButtons::Ok, MsgIcon::Warning, kTitle);
                view.SetStatus(QStringLiteral("Nothing was stored."));
                return TransferEnd::Refused;
            }
            if (unreadable ||
                !AskYesNo(QStringLiteral("%1 of the clock's %2 cannot be stored:\n\n%3\n\nStore "
                                         "the other %4 without them? "
                                         "No stores nothing.")
                              .arg(leftOut)
                              .arg(Counted(int(pigeons.size()), QStringLiteral("pigeon"),
                                           QStringLiteral("pigeons")))
                              .arg(PigeonLists::Lines(faults).mid(0, 20).join(QLatin1Char('\n')))
                              .arg(Counted(int(kept.size()), QStringLiteral("pigeon"),
                                           QStringLiteral("pigeons"))),
                          kTitle)) {
                if (unreadable)
                    MsgBox(faults.constFirst().text, MsgButtons::Ok, MsgIcon::Warning, kTitle);
                view.SetStatus(QStringLiteral("Nothing was stored."));
                return TransferEnd::Refused;
            }
            pigeons = kept;
        }
    }

    // The whole database is copied first; then all of it at once: the fancier, his earlier
    // list kept, the clock's list.
    QString made;
    const Status copied =
        Backups::AutomaticBackup(db, QStringLiteral("receive"), &made, Backups::Scope::OneFancier);
    if (!copied) {
        MsgBox(QStringLiteral("The automatic copy of the database could not be made, so nothing "
                              "was stored:\n\n") +
                   copied.message,
               MsgButtons::Ok, MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    }
    FancierFields fields = request.boxes;
    fields.name = name.trimmed().isEmpty() ? QStringLiteral(" ") : name;
    fields.licence = read.licence;
    PigeonLists::Report report;
    const Status stored = PigeonLists::Replace(db, t, owner, pigeons, &report, [&](int* id) {
        form.SelectedFancierId = owner; // a transaction run again starts from the same fancier
        const Status saved = form.Save(fields, true);
        *id = form.SelectedFancierId;
        return saved;
    });
    if (!stored) {
        Backups::Discard(made);
        form.LoadFancierList(owner);
        MsgBox(QStringLiteral(
                   "What was read from the clock was not stored; nothing has changed.\n\n") +
                   stored.message,
               MsgButtons::Ok, MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    }
    view.SetStatus(
        QStringLiteral("Read from the clock and stored: %1 with %2%3.")
            .arg(fields.name.trimmed(),
                 Counted(report.stored, QStringLiteral("pigeon"), QStringLiteral("pigeons")),
                 leftOut > 0 ? QStringLiteral(" (%1 of the clock's left out)").arg(leftOut)
                             : QString()));
    return TransferEnd::Done;
}
