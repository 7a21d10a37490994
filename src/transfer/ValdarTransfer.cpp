#include "ValdarTransfer.h"

#include "AnsiText.h"
#include "Backups.h"
#include "Events.h"
#include "General.h"
#include "ListHistory.h"
#include "MessageBox.h"
#include "ValdarRecords.h"

#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>
#include <vector>

using namespace ValdarRecords;

namespace {

const QString kTitle = QStringLiteral("Valdor");

struct Pigeon {
    QVariant owner, country, year, band, sex, elcode;
};

// One exchange: the bytes out, the answer in. True when the answer begins with "J".
class Dialogue {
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

namespace {
// "5 badges", or "5 badges (3 of them blank)": a blank one goes as "1111111111".
QString BadgesSent(const QList<QVariant>& badges)
{
    int blank = 0;
    for (const QVariant& b : badges)
        blank += NullText(b, QString()).isEmpty() ? 1 : 0;
    const QString sent = Counted(int(badges.size()), QStringLiteral("badge"), QStringLiteral("badges"));
    if (blank == 0)
        return sent;
    return blank == badges.size() ? sent + QStringLiteral(" (all blank)")
                                  : sent + QStringLiteral(" (%1 of them blank)").arg(blank);
}
// Which pigeons go: the combine's members' (with their places), or the current fancier's,
// in the order of country, year and band.
bool PigeonsToSend(TransferForm& form, const SendRequest& request, QList<int>* memberIds, QString* combineName,
                   std::vector<Pigeon>* pigeons, QString* error)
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
        if (db.select(q, QStringLiteral("SELECT l1, l2, l3 FROM combine WHERE id = ?"), {request.combineId}) && q.next() &&
            NumberValue(q.value(0)) > 0) {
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
    const QString sql = QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %1 IN (%8) ORDER BY %2, %3, %4")
                            .arg(n.owner, n.country, n.year, n.band, n.sex, n.elcode, n.pigeonTable,
                                 QStringList(int(owners.size()), QStringLiteral("?")).join(QLatin1Char(',')));
    QVariantList values;
    for (const int id : owners)
        values << id;
    if (!db.select(q, sql, values, error))
        return false;
    pigeons->clear();
    while (q.next())
        pigeons->push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
    return true;
}

// The clock's fancier (ESC 2): licence 12 and name 20 in an answer of 100 characters.
ValdarLink::Wait ReadClockFancier(ValdarLink& link, const std::function<bool()>& cancelled, QString* fancier)
{
    if (!link.Send(QByteArray(1, Esc) + char(2)))
        return ValdarLink::Wait::HungUp;
    const ValdarLink::Wait wait = link.WaitForReply(99, cancelled);
    if (wait == ValdarLink::Wait::Reply)
        *fancier = AnsiText::Decode(link.CollectReply());
    return wait;
}

// The clock's pigeon records (ESC 6): the count, then each record after the PC's "J".
ValdarLink::Wait ReadClockPigeons(ValdarLink& link, const std::function<bool()>& cancelled, TransferView& view,
                                  QStringList* records)
{
    const QByteArray ack = QByteArrayLiteral("J\r");
    if (!link.Send(QByteArray(1, Esc) + char(6)))
        return ValdarLink::Wait::HungUp;
    ValdarLink::Wait wait = link.WaitForReply(3, cancelled);
    if (wait != ValdarLink::Wait::Reply)
        return wait;
    const int count = qMax(0, int(NumberValue(QString::fromLatin1(link.CollectReply().left(3)))));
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

TransferEnd SendToClock(TransferForm& form, const SendRequest& request, TransferView& view)
{
    const TransferNames& n = form.names();
    Database& db = form.db();

    QList<int> memberIds;
    QString combineName, error;
    std::vector<Pigeon> pigeons;
    if (!PigeonsToSend(form, request, &memberIds, &combineName, &pigeons, &error)) {
        MsgBox(QStringLiteral("The pigeons cannot be read:\n\n") + error, MsgButtons::Ok, MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    }

    ValdarLink link;
    if (!link.Open(request.port, &error)) {
        MsgBox(PortUnusableText(request.port, error), MsgButtons::Ok,
               MsgIcon::Exclamation, kTitle);
        return TransferEnd::PortFailed;
    }
    Dialogue talk(link, request);
    // What the clock has acknowledged so far, for the message of a transfer that stops early.
    QString reached = QStringLiteral("nothing");
    // Once the clock took the fancier it holds what came after it only: that is said.
    auto stoppedAt = [&](const QString& how) {
        view.SetStatus(how + QStringLiteral(" The clock acknowledged %1.").arg(reached) +
                       (reached == QLatin1String("nothing") ? QString()
                                                            : QStringLiteral(" What it holds is not complete: send again.")));
    };
    auto end = [&](Dialogue::Answer answer, bool quiet) {
        link.Close();
        view.SetProgress(-1);
        if (answer == Dialogue::Answer::Cancelled) {
            stoppedAt(QStringLiteral("Stopped."));
            return TransferEnd::Cancelled;
        }
        stoppedAt(answer == Dialogue::Answer::HungUp ? QStringLiteral("Stopped: the port went away.")
                                                     : QStringLiteral("Stopped: the clock did not accept the data."));
        if (answer == Dialogue::Answer::HungUp) {
            MsgBox(PortGoneText(request.port),
                   MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
            return TransferEnd::PortFailed;
        }
        if (!quiet)
            MsgBox(form.text(n.korvane ? 32 : 84), MsgButtons::Ok, MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    };
    // A step that must be answered "J".
    auto step = [&](const QByteArray& bytes) { return talk.exchange(bytes); };

    view.SetStatus(QStringLiteral("Sending the fancier..."));
    const FancierFields fields = form.FillFancierFields();
    const QByteArray fancier = request.combine ? FancierRecord(QString(), NullText(combineName, QStringLiteral(" ")))
                                               : FancierRecord(fields.licence.trimmed(), fields.name.trimmed());
    for (const QByteArray& bytes : {QByteArray(1, Esc) + char(1), AppendChecksum(fancier)}) {
        const auto answer = step(bytes);
        if (answer != Dialogue::Answer::Yes)
            return end(answer, false);
    }
    reached = request.combine ? QStringLiteral("the combine") : QStringLiteral("the fancier");
    Pause(request.pauseMs); // the clock stores the fancier

    if (request.combine) {
        for (const QByteArray& bytes : {QByteArray(1, Esc) + char(10), AppendChecksum(NamesRecord(memberIds, request.memberNames))}) {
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
    if (pigeons.empty()) {
        link.Close();
        MsgBox(form.text(n.korvane ? 34 : 85), MsgButtons::Ok, MsgIcon::Warning, kTitle);
        return TransferEnd::NoPigeons;
    }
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
        answer = step(AppendChecksum(PigeonRecord(p.country, member, p.year, p.band, p.sex, p.elcode, mark)));
        if (answer == Dialogue::Answer::Cancelled || answer == Dialogue::Answer::HungUp)
            return end(answer, false);
        if (answer == Dialogue::Answer::Yes) {
            ++i; // otherwise the same pigeon goes again
            reached = QStringLiteral("%1 and %2 of the %3 pigeons").arg(before).arg(i).arg(pigeons.size());
        }
        view.SetProgress(int(i * 100 / pigeons.size()));
    }

    // Up to five badges, in the table's order.
    QList<QVariant> badges;
    {
        QSqlQuery q;
        if (db.select(q, QStringLiteral("SELECT badge FROM badges ORDER BY id"))) {
            while (q.next() && badges.size() < 5)
                badges << q.value(0);
        }
    }
    if (!badges.isEmpty()) {
        for (const QByteArray& bytes : {QByteArray(1, Esc) + char(8), AppendChecksum(BadgeCountRecord(int(badges.size())))}) {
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
                              .arg(before).arg(pigeons.size()).arg(i).arg(badges.size());
            }
        }
    }
    link.Close();
    const QString who = request.combine ? QStringLiteral("the combine") : QStringLiteral("the fancier");
    const QString sentPigeons = Counted(int(pigeons.size()), QStringLiteral("pigeon"), QStringLiteral("pigeons"));
    view.SetStatus(badges.isEmpty()
                       ? QStringLiteral("Sent to the clock: %1 and %2.").arg(who, sentPigeons)
                       : QStringLiteral("Sent to the clock: %1, %2 and %3.")
                             .arg(who, sentPigeons, BadgesSent(badges)));
    return TransferEnd::Done;
}

QString ReadBack::summary() const
{
    if (same())
        return QStringLiteral("The clock holds every pigeon as it was sent.");
    QStringList lines;
    lines << QStringLiteral("The clock's list differs from what was sent:");
    for (const QString& m : missing)
        lines << QStringLiteral("missing in the clock: %1").arg(m);
    for (const QString& c : changed)
        lines << QStringLiteral("another chip in the clock: %1").arg(c);
    for (const QString& e : extra)
        lines << QStringLiteral("in the clock, not sent: %1").arg(e);
    return lines.join(QLatin1Char('\n'));
}

TransferEnd CheckClock(TransferForm& form, const SendRequest& request, TransferView& view, ReadBack* result)
{
    *result = ReadBack();
    QList<int> memberIds;
    QString combineName, error;
    std::vector<Pigeon> sent;
    if (!PigeonsToSend(form, request, &memberIds, &combineName, &sent, &error)) {
        MsgBox(QStringLiteral("The pigeons cannot be read:\n\n") + error, MsgButtons::Ok, MsgIcon::Warning, kTitle);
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
        wait = ReadClockPigeons(link, request.cancelled, view, &records);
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
    // Each pigeon as the clock keeps it: country, year and band, and its chip.
    const QString mark = form.SexMark();
    auto keyOf = [](const QByteArray& record) { return QString::fromLatin1(record.left(2) + record.mid(6, 9)); };
    QMultiMap<QString, QString> clock; // key, chip: a band twice in the list is two pigeons
    for (const QString& r : records) {
        const QByteArray record = AnsiText::Encode(r);
        clock.insert(keyOf(record), QString::fromLatin1(record.mid(16, 8)).trimmed());
    }
    auto shown = [](const QString& key) { return key.left(2) + QLatin1Char('-') + key.mid(2, 2) + QLatin1Char('-') + key.mid(4); };
    for (const Pigeon& p : sent) {
        const QByteArray record = PigeonRecord(p.country, 0, p.year, p.band, p.sex, p.elcode, mark);
        const QString key = keyOf(record);
        const QString chip = QString::fromLatin1(record.mid(16, 8)).trimmed();
        if (clock.contains(key, chip)) {
            clock.remove(key, chip);
        } else if (clock.contains(key)) {
            const auto other = clock.find(key);
            result->changed << QStringLiteral("%1: %2 here, %3 in the clock").arg(shown(key), chip, other.value());
            clock.erase(other);
        } else {
            result->missing << QStringLiteral("%1 (chip %2)").arg(shown(key), chip.isEmpty() ? QStringLiteral("none") : chip);
        }
    }
    for (auto it = clock.cbegin(); it != clock.cend(); ++it)
        result->extra << QStringLiteral("%1 (chip %2)").arg(shown(it.key()), it.value());
    view.SetStatus(result->same() ? result->summary()
                                  : QStringLiteral("The clock's list differs from what was sent: %1 missing, %2 with another "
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
        db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(n.pigeonTable, n.owner), {owner}).toInt() > 0 &&
        !AskYesNo(form.text(n.korvane ? 35 : 71) + QStringLiteral(" ?"), kTitle)) {
        view.SetStatus(QStringLiteral("Nothing was read or changed."));
        return TransferEnd::Refused;
    }

    ValdarLink link;
    QString error;
    if (!link.Open(request.port, &error)) {
        MsgBox(PortUnusableText(request.port, error), MsgButtons::Ok,
               MsgIcon::Exclamation, kTitle);
        return TransferEnd::PortFailed;
    }
    auto stopped = [&](ValdarLink::Wait wait) {
        link.Close();
        view.SetProgress(-1);
        if (wait == ValdarLink::Wait::HungUp) {
            MsgBox(PortGoneText(request.port),
                   MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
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
        MsgBox(QStringLiteral("The clock holds no fancier (no licence, no name): there is nothing to read. Nothing was "
                              "stored."),
               MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        return TransferEnd::Refused;
    }
    // The shown fancier takes the clock's name and licence: when they are another's, that
    // is said before anything is replaced.
    const FancierFields shown = form.FillFancierFields();
    view.SetStatus(QString()); // no seconds are counted while the user reads a question
    const QString sentLicence = (shown.licence.trimmed() + QStringLiteral("000000000000")).left(12);
    if (owner != 0 && (shown.name.trimmed().left(20) != name.trimmed() || sentLicence != licence.trimmed()) &&
        !AskYesNo(QStringLiteral("The clock holds %1 \"%2\" (licence %3). Store it, with the clock's pigeons, in place "
                                 "of \"%4\" (licence %5) ?\n\nTo keep %4, answer No and %6.")
                      .arg(licence == QStringLiteral("000000000000") ? QStringLiteral("the combine") : QStringLiteral("the fancier"),
                           name.trimmed(), licence.trimmed(), shown.name.trimmed(), shown.licence.trimmed(),
                           n.korvane ? QStringLiteral("choose New first")
                                     : QStringLiteral("add a new fancier in the fancier window, then choose him here")),
                  kTitle)) {
        link.Close();
        view.SetStatus(QStringLiteral("Nothing was stored."));
        return TransferEnd::Refused;
    }
    // A fancier the database holds already (the same licence as sent) is not made a second
    // time without a word (Korvane, after New), or not at all (PLOMAR).
    // PLOMAR's database holds a licence once (a combine's too): there he is read into the
    // fancier who has it, or not at all.
    QString knownLicence;
    if ((owner == 0 || !n.korvane) && (!n.korvane || licence.trimmed() != QLatin1String("000000000000"))) {
        QSqlQuery q;
        if (db.select(q, QStringLiteral("SELECT id, %1, %2 FROM %3 WHERE id <> ? ORDER BY id").arg(n.name, n.licence, n.fancierTable),
                      {owner})) {
            while (q.next() && knownLicence.isNull()) {
                const QString stored = NullText(q.value(2), QString());
                if (!stored.isEmpty() && (stored + QStringLiteral("000000000000")).left(12) == licence.trimmed()) {
                    knownLicence = stored;
                    if (!n.korvane) {
                        MsgBox(QStringLiteral("The clock holds \"%1\" (licence %2), who is stored already as \"%3\". "
                                              "A licence is stored once: to read the clock into %3, choose him and "
                                              "read again.\n\nNothing was stored.")
                                   .arg(name.trimmed(), stored, NullText(q.value(1), QStringLiteral(" "))),
                               MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
                        link.Close();
                        view.SetStatus(QStringLiteral("Nothing was stored."));
                        return TransferEnd::Refused;
                    }
                    if (!AskYesNo(QStringLiteral("The clock holds \"%1\" (licence %2), who is stored already as \"%3\". "
                                                 "Store him as a new fancier all the same?\n\nTo read the clock into %3, "
                                                 "answer No, choose him and read again.")
                                      .arg(name.trimmed(), stored, NullText(q.value(1), QStringLiteral(" "))),
                                  kTitle)) {
                        link.Close();
                        view.SetStatus(QStringLiteral("Nothing was stored."));
                        return TransferEnd::Refused;
                    }
                }
            }
        }
    }

    QStringList records;
    const ValdarLink::Wait listed = ReadClockPigeons(link, request.cancelled, view, &records);
    if (listed != ValdarLink::Wait::Reply)
        return stopped(listed);
    link.Close();

    // The clock's list: one pigeon per electronic band.
    struct Pigeon {
        QString country, year, band, sex, elcode;
    };
    QList<Pigeon> pigeons;
    for (const QString& r : records) {
        const Pigeon p{NullText(r.mid(0, 2), QStringLiteral("XX")), NullText(r.mid(6, 2), QStringLiteral("00")),
                       NullText(r.mid(8, 7), QStringLiteral("00000000000")), NullText(r.mid(15, 1), QStringLiteral(" ")),
                       NullText(r.mid(16, 10).left(8), QStringLiteral(" "))};
        bool known = false;
        for (Pigeon& stored : pigeons) {
            // The same chip again: that pigeon is updated. Pigeons without a chip are each
            // their own.
            if (!p.elcode.trimmed().isEmpty() && stored.elcode == p.elcode) {
                stored = p;
                known = true;
            }
        }
        if (!known)
            pigeons << p;
    }

    // Chips that pigeons of other fanciers carry: one chip, one pigeon, unless the user
    // wants them all the same (a combine read into one of its members, say).
    {
        QStringList chips;
        for (const Pigeon& p : pigeons) {
            if (!p.elcode.trimmed().isEmpty())
                chips << p.elcode;
        }
        QMap<QString, int> others; // fancier name, pigeons
        for (int from = 0; from < chips.size(); from += 500) {
            const QStringList part = chips.mid(from, 500);
            QSqlQuery q;
            if (db.select(q, QStringLiteral("SELECT f.%1 FROM %2 r LEFT JOIN %3 f ON f.id = r.%4 WHERE r.%5 IN (%6) AND r.%4 <> ?")
                                 .arg(n.name, n.pigeonTable, n.fancierTable, n.owner, n.elcode,
                                      QStringList(int(part.size()), QStringLiteral("?")).join(QLatin1Char(','))),
                          QVariantList(part.cbegin(), part.cend()) + QVariantList{owner})) {
                while (q.next())
                    ++others[NullText(q.value(0), QStringLiteral("?"))];
            }
        }
        if (!others.isEmpty()) {
            QStringList who;
            int shared = 0;
            for (auto it = others.cbegin(); it != others.cend(); ++it) {
                who << QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value());
                shared += it.value();
            }
            view.SetProgress(-1);
            if (!AskYesNo(QStringLiteral("%1 of the clock's pigeons carry chips that pigeons of other fanciers carry "
                                         "already: %2. Store them all the same?")
                              .arg(shared)
                              .arg(who.join(QStringLiteral(", "))),
                          kTitle)) {
                view.SetStatus(QStringLiteral("Nothing was stored."));
                return TransferEnd::Refused;
            }
        }
    }

    // The whole database is copied first; then all of it at once: the fancier, his earlier
    // list kept, the clock's list.
    QString made;
    const Status copied = Backups::AutomaticBackup(db, QStringLiteral("receive"), &made);
    if (!copied) {
        view.SetProgress(-1);
        MsgBox(QStringLiteral("The automatic copy of the database could not be made, so nothing was stored:\n\n") +
                   copied.message,
               MsgButtons::Ok, MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    }
    if (!db.transaction()) {
        Backups::Discard(made);
        view.SetProgress(-1);
        MsgBox(QStringLiteral("Nothing was stored:\n\n") + db.lastError(), MsgButtons::Ok, MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    }
    FancierFields fields = request.boxes;
    fields.name = name.trimmed().isEmpty() ? QStringLiteral(" ") : name;
    fields.licence = licence;
    // The clock holds the licence as sent: filled with "0" to twelve. The licence it came
    // from is kept; PLOMAR's licences are eight digits.
    static const QRegularExpression padded(QStringLiteral("^[0-9]{8}0000$"));
    if (owner != 0 && !shown.licence.trimmed().isEmpty() && licence.trimmed() == sentLicence)
        fields.licence = shown.licence.trimmed();
    else if (!knownLicence.isEmpty())
        fields.licence = knownLicence;
    else if (!n.korvane && padded.match(licence).hasMatch())
        fields.licence = licence.left(8);
    Status step = form.Save(fields, true);
    const int id = form.SelectedFancierId;
    const bool history = !n.korvane; // PLOMAR keeps earlier lists; Korvane has no such table
    if (step && history)
        step = ListHistory::KeepCurrent(db, id);

    // The clock keeps seven characters of a band and none of the other fields (colour, ...):
    // a pigeon the fancier had, with the same chip, country and year and a band that ends in
    // the clock's, keeps its own band and fields.
    const QStringList fieldNames = db.fieldNames(n.pigeonTable);
    QList<QVariantList> earlier;
    if (step) {
        QStringList quoted;
        for (const QString& f : fieldNames)
            quoted << db.dialect().id(f);
        QSqlQuery q;
        QString error;
        if (!db.select(q, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(quoted.join(QLatin1Char(',')), n.pigeonTable, n.owner),
                       {id}, &error))
            step = Status::failure(error);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < fieldNames.size(); ++i)
                row << q.value(i);
            earlier << row;
        }
    }
    auto at = [&fieldNames](const QString& field) {
        for (int i = 0; i < fieldNames.size(); ++i) {
            if (fieldNames.at(i).compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    };
    const int country = at(n.country), year = at(n.year), band = at(n.band), sex = at(n.sex), elcode = at(n.elcode);
    auto sameText = [](const QVariant& v, const QString& text) { return NullText(v, QString()) == text.trimmed(); };

    if (step)
        step = db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(n.pigeonTable, n.owner), {id});
    for (int i = 0; step && i < pigeons.size(); ++i) {
        const Pigeon& p = pigeons.at(i);
        int match = -1;
        // The same chip (the clock keeps eight characters of it; no chip on both sides counts
        // as the same), country and year, and a band that ends in the clock's.
        for (int k = 0; k < earlier.size() && match < 0; ++k) {
            const QVariantList& old = earlier.at(k);
            if (NullText(old.value(elcode), QString()).left(8) == p.elcode.trimmed() && sameText(old.value(country), p.country) &&
                sameText(old.value(year), p.year) && NullText(old.value(band), QString()).endsWith(p.band))
                match = k;
        }
        QStringList columns;
        QVariantList values;
        if (match >= 0) {
            QVariantList row = earlier.takeAt(match);
            row[at(n.owner)] = id;
            row[sex] = p.sex;
            for (int f = 0; f < fieldNames.size(); ++f) {
                columns << db.dialect().id(fieldNames.at(f));
                values << row.at(f);
            }
        } else {
            columns = QStringList{n.owner, n.country, n.year, n.band, n.sex, n.elcode};
            values = QVariantList{id, p.country, p.year, p.band, p.sex, p.elcode};
            if (!n.volring.isEmpty()) {
                columns << n.volring;
                values << p.country + p.year + p.band;
            }
        }
        step = db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(n.pigeonTable, columns.join(QLatin1Char(',')),
                                QStringList(int(columns.size()), QStringLiteral("?")).join(QLatin1Char(','))),
                       values);
    }
    if (step && history)
        step = ListHistory::Settle(db, id);
    if (!step || !db.commit()) {
        const QString why = step ? db.lastError() : step.message;
        db.rollback();
        Backups::Discard(made);
        form.LoadFancierList(owner);
        view.SetProgress(-1);
        MsgBox(QStringLiteral("What was read from the clock was not stored; nothing has changed.\n\n") + why,
               MsgButtons::Ok, MsgIcon::Warning, kTitle);
        return TransferEnd::Refused;
    }
    view.SetStatus(QStringLiteral("Read from the clock and stored: %1 with %2.")
                       .arg(fields.name.trimmed(), Counted(int(pigeons.size()), QStringLiteral("pigeon"), QStringLiteral("pigeons"))));
    return TransferEnd::Done;
}
