/*
 * Replaces a fancier's pigeon list in a table described by Table: Plomar's layout keeps history,
 * Korvane's does not. Replace opens a transaction, locks, runs the optional first step, and hands
 * over to ReplaceWithin. ReplaceWithin locks, runs Check, keeps the old list, deletes it and
 * bulk-inserts the new rows. Check joins the in-list faults from faultsWithin with one query for
 * chips that other fanciers hold. Faults are gathered per row index and turned into text by
 * faultList, and Without and RefusedText work on that result.
 */
#include "shell/PigeonLists.h"

#include "shell/ListHistory.h"
#include "shell/PigeonValues.h"
#include "shell/ValueText.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>

namespace PigeonLists
{

namespace
{

// Fields a pigeon gets when the path that brings it has nothing to say of them.
QVariantMap defaultsOf(const Table& t)
{
    // A table without history gets no defaults, so only the fields the pigeons bring are written.
    if (!t.history)
        return {};
    return {{QStringLiteral("color"), QStringLiteral("    ")},
            {QStringLiteral("security"), QStringLiteral("00")},
            {QStringLiteral("delete"), false}};
}

QString named(const Pigeon& p)
{
    const QString band = Band::Shown(p.country, p.year, p.band);
    // The origin follows the band in brackets when the pigeon has one.
    return p.origin.isEmpty() ? band : QStringLiteral("%1 (%2)").arg(band, p.origin);
}

// A key that holds a session's chips: one per database, the same on every PC.
constexpr qint64 kChipLock = 0x504c4f4d43484950; // "PLOMCHIP"

} // namespace

const Table& Table::Plomar()
{
    // Built once, on the first call, and shared by every caller afterwards.
    static const Table t{QStringLiteral("pigeons"),
                         QStringLiteral("fancier"),
                         QStringLiteral("country"),
                         QStringLiteral("year"),
                         QStringLiteral("band"),
                         QStringLiteral("sex"),
                         QStringLiteral("elcode"),
                         QStringLiteral("volring"),
                         QStringLiteral("fanciers"),
                         QStringLiteral("name"),
                         true};
    return t;
}

const Table& Table::Korvane()
{
    static const Table t{QStringLiteral("ringen"),
                         QStringLiteral("liefhebber"),
                         QStringLiteral("land"),
                         QStringLiteral("jaar"),
                         QStringLiteral("ring"),
                         QStringLiteral("geslacht"),
                         QStringLiteral("elbadge"),
                         QString(),
                         QStringLiteral("liefhebber"),
                         QStringLiteral("naam"),
                         false};
    return t;
}

Status Lock(Database& db, const Table& t, int fancierId)
{
    if (!db.dialect().locksRows())
        return Status::success(); // SQLite: the transaction holds the whole database already
    // The chips first, then the fancier: every save takes them in this order.
    QString error;
    QSqlQuery q;
    // A PostgreSQL transaction-level advisory lock, released when the transaction ends. Because
    // the key is the same for every fancier, saves that touch chips run one at a time.
    if (!db.select(q, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kChipLock}, &error))
        return Status::failure(error);
    // Finishing the query frees q to be reused for the fancier lock.
    q.finish();
    // A fancier id of 0 takes only the chip lock.
    if (fancierId != 0 &&
        !db.select(q,
                   QStringLiteral("SELECT id FROM %1 WHERE id = ? FOR UPDATE").arg(t.fancierTable),
                   {fancierId}, &error))
        return Status::failure(error);
    return Status::success();
}

QString ChipHolder(Database& db, const Table& t, const QString& chip, int exceptFancier,
                   QString* error)
{
    // A text that is no chip returns empty without a query, the same as when no other fancier
    // holds the chip.
    if (!Chip::IsChip(chip))
        return {};
    QSqlQuery q;
    // A failed query and an empty result both return empty; only error tells them apart.
    if (!db.select(
            q,
            QStringLiteral("SELECT p.%1, p.%2, p.%3, f.%4 FROM %5 p LEFT JOIN %6 f ON f.id = p.%7 "
                           "WHERE upper(trim(p.%8)) = ? AND p.%7 <> ? LIMIT 1")
                .arg(t.country, t.year, t.band, t.fancierName, t.table, t.fancierTable, t.owner,
                     t.elcode),
            {Chip::Normalised(chip), exceptFancier}, error) ||
        !q.next())
        return {};
    return QStringLiteral("%1 of %2")
        .arg(Band::Shown(q.value(0).toString(), q.value(1).toString(), q.value(2).toString()),
             NullText(q.value(3), QStringLiteral("a deleted fancier")));
}

namespace
{

// The faults a list has on its own (a chip that is no chip, a chip or a band twice), by row;
// chips puts each chip at its first row.
QMap<int, QStringList> faultsWithin(QList<Pigeon>* rows, QHash<QString, int>* chips)
{
    QMap<int, QStringList> why; // row, its faults
    QHash<QString, int> bands;  // where each was seen in the list
    for (int i = 0; i < rows->size(); ++i) {
        Pigeon& p = (*rows)[i];
        // An empty refusal means a valid chip, and only then is the row's elcode replaced by its
        // normalised form.
        const QString notChip = Chip::Refusal(p.elcode);
        if (!notChip.isEmpty())
            why[i] << notChip;
        else
            p.elcode = Chip::Normalised(p.elcode);
        const QString band = Band::Key(p.country, p.year, p.band);
        // The later row carries the fault and names the earlier one. For example, a band on rows 2
        // and 5 faults row 5.
        if (bands.contains(band))
            why[i] << QStringLiteral("the band is in the list twice (also %1)")
                          .arg(named(rows->at(bands.value(band))));
        else
            bands.insert(band, i);
        // Blank chips are not tracked, so any number of pigeons may have none.
        if (notChip.isEmpty() && !p.elcode.isEmpty()) {
            if (chips->contains(p.elcode))
                why[i] << QStringLiteral("the El. band %1 is in the list twice (also %2)")
                              .arg(p.elcode, named(rows->at(chips->value(p.elcode))));
            else
                chips->insert(p.elcode, i);
        }
    }
    return why;
}

QList<Fault> faultList(const QList<Pigeon>& rows, const QMap<int, QStringList>& why)
{
    QList<Fault> faults;
    // The map is ordered by row, so faults come in list order, one per row, with its reasons
    // joined by "; ".
    for (auto it = why.cbegin(); it != why.cend(); ++it)
        faults << Fault{it.key(),
                        QStringLiteral("%1: %2").arg(named(rows.at(it.key())),
                                                     it.value().join(QStringLiteral("; ")))};
    return faults;
}

} // namespace

QList<Fault> ListFaults(QList<Pigeon>* rows)
{
    QHash<QString, int> chips;
    return faultList(*rows, faultsWithin(rows, &chips));
}

QList<Fault> Check(Database& db, const Table& t, int fancierId, QList<Pigeon>* rows)
{
    QHash<QString, int> chips; // each chip at its first row
    QMap<int, QStringList> why = faultsWithin(rows, &chips);
    // Each chip appears once here, at its first row.
    const QStringList wanted = chips.keys();
    // Chips that pigeons of other fanciers carry, asked all at once.
    if (!wanted.isEmpty()) {
        QSqlQuery q;
        QString error;
        // The whole chip list is bound as one value, in the form that the dialect's inList clause
        // expects.
        if (!db.select(q,
                       QStringLiteral("SELECT upper(trim(p.%1)), p.%2, p.%3, p.%4, f.%5 FROM %6 p "
                                      "LEFT JOIN %7 f ON f.id = p.%8 "
                                      "WHERE upper(trim(p.%1)) %9 AND p.%8 <> ?")
                           .arg(t.elcode, t.country, t.year, t.band, t.fancierName, t.table,
                                t.fancierTable, t.owner, db.dialect().inList()),
                       {db.dialect().listValue(wanted), fancierId}, &error))
            return {Fault{
                -1,
                QStringLiteral("The chips of the other fanciers cannot be read: %1").arg(error)}};
        while (q.next()) {
            // A hit is charged to the chip's first row, and the -1 default skips any chip that is
            // not in the hash.
            const int i = chips.value(q.value(0).toString(), -1);
            if (i >= 0)
                why[i] << QStringLiteral("the El. band %1 is on pigeon %2 of %3 already")
                              .arg(q.value(0).toString(),
                                   Band::Shown(q.value(1).toString(), q.value(2).toString(),
                                               q.value(3).toString()),
                                   NullText(q.value(4), QStringLiteral("a deleted fancier")));
        }
    }
    // A read failure returns early above as a single fault with row -1.
    return faultList(*rows, why);
}

QStringList Lines(const QList<Fault>& faults)
{
    QStringList lines;
    for (const Fault& f : faults)
        lines << f.text;
    return lines;
}

QList<Pigeon> Without(const QList<Pigeon>& rows, const QList<Fault>& faults)
{
    QSet<int> out;
    for (const Fault& f : faults)
        out.insert(f.row);
    QList<Pigeon> kept;
    // A fault with row -1 removes no pigeon, since no index is -1.
    for (int i = 0; i < rows.size(); ++i) {
        if (!out.contains(i))
            kept << rows.at(i);
    }
    return kept;
}

QString RefusedText(const QList<Fault>& faults)
{
    // For example, 25 faults show 20 lines plus "... and 5 more."
    const int shown = 20;
    QStringList lines = Lines(faults).mid(0, shown);
    if (faults.size() > shown)
        lines << QStringLiteral("... and %1 more.").arg(faults.size() - shown);
    return QStringLiteral("The list was not stored; nothing has changed:\n\n") +
           lines.join(QLatin1Char('\n'));
}

Status ReplaceWithin(Database& db, const Table& t, int fancierId, QList<Pigeon> rows,
                     Report* report)
{
    // ReplaceWithin takes the locks itself, so it also works inside a transaction that the caller
    // opened.
    Status step = Lock(db, t, fancierId);
    if (!step)
        return step;
    // Check normalises the chips in this copy of rows, so the values inserted are the normalised
    // ones.
    const QList<Fault> faults = Check(db, t, fancierId, &rows);
    if (!faults.isEmpty())
        return Status::failure(RefusedText(faults));
    Report done;
    // Counted before the delete, so the report says how many pigeons the fancier had.
    done.replaced =
        db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(t.table, t.owner),
                  {fancierId})
            .toInt();
    // The current list is kept before the delete, while its rows still exist to copy.
    if (t.history)
        step = ListHistory::KeepCurrent(db, fancierId);
    if (step)
        step = db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.table, t.owner),
                       {fancierId});
    // Every row gets the same fields: what it brings, else the table's default for it.
    const QVariantMap defaults = defaultsOf(t);
    // The columns are the union of the defaults and every key any row brings, lowercased, so each
    // row fills the same columns of the bulk insert.
    QStringList others = defaults.keys();
    for (const Pigeon& p : rows) {
        for (auto it = p.other.cbegin(); it != p.other.cend(); ++it) {
            if (!others.contains(it.key().toLower()))
                others << it.key().toLower();
        }
    }
    const QStringList own = {t.owner, t.country, t.year, t.band, t.sex, t.elcode};
    // Fields the Table names itself are dropped so they are not written twice. volring is compared
    // exactly, unlike the case-insensitive own fields.
    others.removeIf([&](const QString& f) {
        return own.contains(f, Qt::CaseInsensitive) || (!t.volring.isEmpty() && f == t.volring);
    });
    QStringList columns;
    for (const QString& c : own)
        columns << db.dialect().id(c);
    if (!t.volring.isEmpty())
        columns << db.dialect().id(t.volring);
    for (const QString& c : others)
        columns << db.dialect().id(c);
    BulkInsert insert(db, t.table, columns);
    const QString blank = QStringLiteral(" ");
    // The loop stops at the first insert that fails, so step carries that failure.
    for (int i = 0; step && i < rows.size(); ++i) {
        const Pigeon& p = rows.at(i);
        QVariantMap other;
        for (auto it = p.other.cbegin(); it != p.other.cend(); ++it)
            other.insert(it.key().toLower(), it.value());
        // Each path's values as it gives them; an empty text is stored as one blank.
        auto stored = [&blank](const QString& v) { return v.isEmpty() ? blank : v; };
        // The order matches columns: owner and own fields first, then volring, then the others.
        QVariantList values = {fancierId,      stored(p.country), stored(p.year),
                               stored(p.band), stored(p.sex),     stored(p.elcode)};
        if (!t.volring.isEmpty())
            values << other.value(t.volring, p.country + p.year + p.band);
        for (const QString& c : others) {
            const QVariant v = other.value(c);
            // A missing or null value takes the table's default, which is null for fields without
            // one.
            values << (v.isNull() ? defaults.value(c) : v);
        }
        step = insert.add(values);
        // Counts pigeons whose chip is not blank after Check normalised it.
        done.linked += p.elcode.isEmpty() ? 0 : 1;
    }
    if (step)
        step = insert.finish();
    // Settle runs after the insert, comparing the new list with the copy just kept.
    if (step && t.history)
        step = ListHistory::Settle(db, fancierId);
    // The report is only written when every step succeeded.
    if (step) {
        done.stored = int(rows.size());
        if (report)
            *report = done;
    }
    return step;
}

Status Replace(Database& db, const Table& t, int fancierId, const QList<Pigeon>& rows,
               Report* report, const std::function<Status(int* fancierId)>& first)
{
    return db.inTransaction([&]() -> Status {
        int id = fancierId;
        // This locks with the id as given, which may be 0 until first supplies a new fancier's id.
        Status step = Lock(db, t, id);
        // first may change id, and ReplaceWithin then works on that fancier.
        if (step && first)
            step = first(&id);
        if (step)
            step = ReplaceWithin(db, t, id, rows, report);
        return step;
    });
}

} // namespace PigeonLists
