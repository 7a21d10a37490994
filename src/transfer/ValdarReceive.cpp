// "From Clock To PC": the Valdar clock's fancier and list into the database.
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

ClockPigeon FromClockRecord(const QString& r)
{
    return {NullText(r.mid(0, 2), QStringLiteral("XX")),
            NullText(r.mid(6, 2), QStringLiteral("00")),
            NullText(r.mid(8, 7), QStringLiteral("00000000000")),
            NullText(r.mid(15, 1), QStringLiteral(" ")), r.mid(16, 10).left(8).trimmed()};
}

namespace
{

// The clock's records as the list door takes them. The clock keeps seven characters of a
// band and none of the other fields (colour, ...): a pigeon the fancier had, with the same chip,
// country and year and a band that ends in the clock's, keeps its own band and fields.
bool clockList(Database& db, const TransferNames& n, int owner, const QStringList& records,
               QList<PigeonLists::Pigeon>* pigeons, QString* error)
{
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
            *error = why;
            return false;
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
        *pigeons << pigeon;
    }
    return true;
}

// Pigeons that cannot be stored (a chip that is no chip, a chip or a band twice in the
// clock's list, a chip another fancier's pigeon carries) are named before anything is stored:
// the others are stored only on Yes. False when nothing is to be stored (the user was told).
bool leaveOutFaulty(Database& db, const PigeonLists::Table& t, int owner,
                    QList<PigeonLists::Pigeon>* list, TransferView& view, int* leftOut)
{
    QList<PigeonLists::Pigeon>& pigeons = *list;
    QList<PigeonLists::Pigeon> checked = pigeons;
    const QList<PigeonLists::Fault> faults = PigeonLists::Check(db, t, owner, &checked);
    if (!faults.isEmpty()) {
        const QList<PigeonLists::Pigeon> kept = PigeonLists::Without(checked, faults);
        *leftOut = int(pigeons.size() - kept.size());
        const bool unreadable = faults.constFirst().row < 0;
        if (!unreadable && kept.isEmpty()) {
            // Nothing of the clock's list can be stored: no fancier is made or changed for it.
            MsgBox(
                QStringLiteral("None of the clock's %1 can be stored:\n\n%2\n\nNothing was stored.")
                    .arg(Counted(int(pigeons.size()), QStringLiteral("pigeon"),
                                 QStringLiteral("pigeons")))
                    .arg(PigeonLists::Lines(faults).mid(0, 20).join(QLatin1Char('\n'))),
                MsgButtons::Ok, MsgIcon::Warning, Title);
            view.SetStatus(QStringLiteral("Nothing was stored."));
            return false;
        }
        if (unreadable ||
            !AskYesNo(QStringLiteral("%1 of the clock's %2 cannot be stored:\n\n%3\n\nStore "
                                     "the other %4 without them? "
                                     "No stores nothing.")
                          .arg(*leftOut)
                          .arg(Counted(int(pigeons.size()), QStringLiteral("pigeon"),
                                       QStringLiteral("pigeons")))
                          .arg(PigeonLists::Lines(faults).mid(0, 20).join(QLatin1Char('\n')))
                          .arg(Counted(int(kept.size()), QStringLiteral("pigeon"),
                                       QStringLiteral("pigeons"))),
                      Title)) {
            if (unreadable)
                MsgBox(faults.constFirst().text, MsgButtons::Ok, MsgIcon::Warning, Title);
            view.SetStatus(QStringLiteral("Nothing was stored."));
            return false;
        }
        pigeons = kept;
    }
    return true;
}

} // namespace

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
        !AskYesNo(form.text(n.korvane ? 35 : 71) + QStringLiteral(" ?"), Title)) {
        view.SetStatus(QStringLiteral("Nothing was read or changed."));
        return TransferEnd::Refused;
    }

    ValdarLink link;
    QString error;
    if (!link.Open(request.port, &error, request.device)) {
        MsgBox(PortUnusableText(request.port, error, request.device), MsgButtons::Ok,
               MsgIcon::Exclamation, Title);
        return TransferEnd::PortFailed;
    }
    auto stopped = [&](ValdarLink::Wait wait) {
        link.Close();
        view.SetProgress(-1);
        if (wait == ValdarLink::Wait::HungUp) {
            MsgBox(PortGoneText(request.port, request.device), MsgButtons::Ok, MsgIcon::Exclamation,
                   Title);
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
               MsgButtons::Ok, MsgIcon::Exclamation, Title);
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
               MsgIcon::Exclamation, Title);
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
            Title)) {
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

    QList<PigeonLists::Pigeon> pigeons;
    if (!clockList(db, n, owner, records, &pigeons, &error)) {
        MsgBox(QStringLiteral("Nothing was stored:\n\n") + error, MsgButtons::Ok, MsgIcon::Warning,
               Title);
        return TransferEnd::Refused;
    }
    const PigeonLists::Table& t = n.lists();
    int leftOut = 0;
    if (!leaveOutFaulty(db, t, owner, &pigeons, view, &leftOut))
        return TransferEnd::Refused;

    // The whole database is copied first; then all of it at once: the fancier, his earlier
    // list kept, the clock's list.
    QString made;
    const Status copied =
        Backups::AutomaticBackup(db, QStringLiteral("receive"), &made, Backups::Scope::OneFancier);
    if (!copied) {
        MsgBox(QStringLiteral("The automatic copy of the database could not be made, so nothing "
                              "was stored:\n\n") +
                   copied.message,
               MsgButtons::Ok, MsgIcon::Warning, Title);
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
               MsgButtons::Ok, MsgIcon::Warning, Title);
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
