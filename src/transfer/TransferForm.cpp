/*
 * Holds the transfer window's state without a window: the ordered list of fancier ids and a
 * position in it, from which takeCurrent derives SelectedFancierId and SelectedFancierName after
 * loads, moves, New, saves and deletes. Every fancier and pigeon query is built with arg() from
 * the TransferNames table and column names, and user texts come by number from the TextOf
 * callback. Save and Delete check, then write, then reload the list so that the position follows
 * the record. The Leave rules keep the last country, year and band in the Entry fields to complete
 * the next cell. A combine row has three places, l1 to l3, that hold fancier ids, with 0 meaning
 * free.
 */
#include "transfer/TransferForm.h"

#include "platform/MessageBox.h"
#include "platform/junior/AnsiText.h"
#include "shell/FancierDeletion.h"
#include "shell/PigeonValues.h"
#include "shell/ValueText.h"

#include <QSqlQuery>
#include <QThread>

namespace
{
// Title of every warning and question box shown here.
const QString kTitle = QStringLiteral("Valdor");

// A band's number: exact for digits only, else as NumberValue reads it.
qint64 numberOf(const QString& text)
{
    bool ok = false;
    // Trimmed so that " 123 " parses exactly; qint64 holds ten-digit bands such as 9999999999,
    // which do not fit in an int.
    const qint64 exact = text.trimmed().toLongLong(&ok);
    return ok ? exact : qint64(NumberValue(text));
}
} // namespace

// Only references to db and names are kept, so both must outlive the form.
TransferForm::TransferForm(Database& db, const TransferNames& names, TextOf text)
    : m_db(db), m_names(names), m_text(std::move(text))
{
}

bool TransferForm::LoadFancierList(int id, QString* error)
{
    // Cleared first so that a failed select leaves no stale list; takeCurrent then yields 0 and "
    // ".
    m_ids.clear();
    m_position = -1;
    QSqlQuery q;
    if (!m_db.select(q,
                     QStringLiteral("SELECT id FROM %1 ORDER BY %2, id")
                         .arg(m_names.fancierTable, m_names.fancierOrder),
                     {}, error)) {
        takeCurrent();
        return false;
    }
    while (q.next())
        m_ids << q.value(0).toInt();
    if (!m_ids.isEmpty())
        m_position = id >= 1 ? qMax(0, int(m_ids.indexOf(id))) : 0;
    takeCurrent();
    return true;
}

void TransferForm::takeCurrent()
{
    SelectedFancierId = currentId();
    SelectedFancierName =
        SelectedFancierId == 0 ? QStringLiteral(" ") : fancierName(SelectedFancierId);
}

int TransferForm::currentId() const
{
    // A position of -1 (after New, or with an empty list) or one past the end gives id 0.
    return m_position >= 0 && m_position < m_ids.size() ? m_ids.at(m_position) : 0;
}

QString TransferForm::fancierName(int id) const
{
    return NullText(m_db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?")
                                    .arg(m_names.name, m_names.fancierTable),
                                {id}),
                    QStringLiteral(" "));
}

FancierFields TransferForm::FillFancierFields() const
{
    FancierFields f;
    QSqlQuery q;
    // Empty fields come back when there is no current fancier, the select fails or the row has
    // gone.
    if (currentId() == 0 ||
        !m_db.select(q,
                     QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE id = ?")
                         .arg(m_names.name, m_names.address, m_names.town, m_names.licence,
                              m_names.fancierTable),
                     {currentId()}) ||
        !q.next())
        return f;
    const QString blank = QStringLiteral(" ");
    return {NullText(q.value(0), blank), NullText(q.value(1), blank), NullText(q.value(2), blank),
            NullText(q.value(3), blank)};
}

bool TransferForm::Previous()
{
    if (m_ids.isEmpty())
        return true;
    // moved is taken before clamping: at position 0 the position stays 0 and false is returned.
    const bool moved = m_position > 0;
    m_position = qMax(0, m_position - 1);
    takeCurrent();
    return moved;
}

bool TransferForm::Next()
{
    if (m_ids.isEmpty())
        return true;
    // At the last index n-1 the position stays n-1 and false is returned.
    const bool moved = m_position < m_ids.size() - 1;
    m_position = qMin(int(m_ids.size()) - 1, m_position + 1);
    takeCurrent();
    return moved;
}

void TransferForm::New()
{
    // With no position Save inserts a new row instead of updating.
    m_position = -1;
    takeCurrent();
}

Status TransferForm::Save(const FancierFields& fields, bool blankName)
{
    // blankName lets a name made only of blanks pass this check.
    if (fields.name.trimmed().isEmpty() && !blankName)
        return Status::failure(m_names.textNameNeeded > 0
                                   ? text(m_names.textNameNeeded)
                                   : QStringLiteral("Type the fancier's name first."));
    const QString blank = QStringLiteral(" ");
    // A licence typed or read follows the licence rule and is one fancier's; the one a
    // fancier has stays as it is.
    const QString licence = NullText(RemoveControlChars(fields.licence), QString());
    // For a new fancier stored is empty, so any typed licence differs from it and is checked.
    const QString stored =
        SelectedFancierId == 0
            ? QString()
            : NullText(m_db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?")
                                       .arg(m_names.licence, m_names.fancierTable),
                                   {SelectedFancierId}),
                       QString());
    // The clock shows the clubs' code page only: a name it cannot show would come back as "?".
    for (const QString& field : {fields.name, fields.address, fields.town, fields.licence}) {
        // The raw typed fields are checked here, before control characters are removed; the first
        // field that fails stops the save.
        const QString missing = AnsiText::Unmappable(field);
        if (!missing.isEmpty())
            return Status::failure(
                QStringLiteral("Not saved: \"%1\" holds %2, which the clock cannot show.")
                    .arg(field.trimmed(), missing));
    }
    if (licence != stored) {
        const QString why = Licence::Refusal(licence);
        if (!why.isEmpty())
            return Status::failure(QStringLiteral("Not saved: %1.").arg(why));
        // An empty licence skips the uniqueness check, so any number of fanciers may have none.
        if (!licence.isEmpty()) {
            QSqlQuery q;
            // id <> ? leaves the fancier's own row out; for a new fancier SelectedFancierId is 0.
            if (!m_db.select(q,
                             QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND id <> ?")
                                 .arg(m_names.name, m_names.fancierTable, m_names.licence),
                             {licence, SelectedFancierId}))
                return Status::failure(m_db.lastError());
            if (q.next())
                return Status::failure(
                    QStringLiteral(
                        "Not saved: the licence %1 is %2's already; a licence is one fancier's.")
                        .arg(licence, NullText(q.value(0), QStringLiteral("another fancier"))));
        }
    }
    // The order of values must match the columns built below, because both UPDATE and INSERT pair
    // them by position.
    QVariantList values = {NullText(RemoveControlChars(fields.name), blank),
                           NullText(RemoveControlChars(fields.address), blank),
                           NullText(RemoveControlChars(fields.town), blank),
                           NullText(RemoveControlChars(fields.licence), blank)};
    QString columns =
        QStringList{m_names.name, m_names.address, m_names.town, m_names.licence}.join(
            QLatin1Char(','));
    if (m_names.keepsNameKey) {
        // The fancier window and the searches go by the name key and list active fanciers.
        values << NullText(RemoveSpaces(values.at(0).toString().toUpper()), blank) << true;
        columns += QStringLiteral(",sort,actief");
    }
    int id = SelectedFancierId;
    if (id != 0) {
        QStringList set;
        // Each column becomes "column = ?", and the id is appended last to the values for the
        // WHERE clause.
        for (const QString& c : columns.split(QLatin1Char(',')))
            set << c + QStringLiteral(" = ?");
        const Status updated =
            m_db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
                          .arg(m_names.fancierTable, set.join(QStringLiteral(", "))),
                      values + QVariantList{id});
        if (!updated)
            return updated;
    } else {
        QString error;
        const QVariant newId = m_db.insertReturningId(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(m_names.fancierTable, columns,
                     QStringList(int(values.size()), QStringLiteral("?")).join(QLatin1Char(','))),
            values, &error);
        if (!newId.isValid())
            return Status::failure(error);
        id = newId.toInt();
    }
    // The saved id, or the new one from the insert, becomes current in the reloaded list.
    LoadFancierList(id);
    return Status::success();
}

bool TransferForm::Search(const QString& typed)
{
    // The first name, in the window's order, that begins with the text: compared here, so
    // that case counts for no letter and no character is a wildcard, on every engine.
    QSqlQuery q;
    if (m_db.select(q, QStringLiteral("SELECT id, %1 FROM %2 ORDER BY %3, id")
                           .arg(m_names.name, m_names.fancierTable, m_names.fancierOrder))) {
        while (q.next()) {
            // An empty typed text matches the first row in the window's order.
            if (q.value(1).toString().startsWith(typed, Qt::CaseInsensitive)) {
                LoadFancierList(q.value(0).toInt());
                return true;
            }
        }
    }
    // Reached when no name matches and also when the select fails; the typed text sits between two
    // numbered texts.
    MsgBox(text(m_names.textNotFound[0]) + QLatin1Char(' ') + typed + QLatin1Char(' ') +
               text(m_names.textNotFound[1]),
           MsgButtons::Ok, MsgIcon::Warning, kTitle);
    return false;
}

bool TransferForm::Delete(QString* error)
{
    const int id = SelectedFancierId;
    if (id == 0)
        return false;
    QString prompt =
        text(m_names.textDeleteQuestion) + QStringLiteral("\n\n") + SelectedFancierName.trimmed();
    const QStringList combines = CombinesOf(m_db, id);
    if (!combines.isEmpty())
        prompt += QStringLiteral("\n\nHe leaves the combine %1.")
                      .arg(combines.join(QStringLiteral(", ")));
    if (!AskYesNo(prompt, kTitle))
        return false;
    // All steps share one transaction, and each step runs only while the previous ones succeeded.
    Status done = m_db.transaction() ? Status::success() : Status::failure(m_db.lastError());
    if (done)
        done = LeaveCombines(m_db, id);
    // His pigeons go with him, never left behind without an owner.
    if (done)
        done = m_db.exec(
            QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_names.pigeonTable, m_names.owner),
            {id});
    if (done)
        done = m_db.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(m_names.fancierTable),
                         {id});
    if (!done || !m_db.commit()) {
        // If every step succeeded, the commit failed and the database's error is used; otherwise
        // the failed step's own message is used.
        const QString why = done ? m_db.lastError() : done.message;
        m_db.rollback();
        if (error)
            *error = why;
        return false;
    }
    // The next fancier becomes current; after the last one there is none.
    const int at = m_position;
    LoadFancierList(0);
    m_position = at >= 0 && at < m_ids.size() ? at : -1;
    takeCurrent();
    return true;
}

int TransferForm::LinkedCount() const
{
    // A link is a chip's 8 digits, as the linking window counts it; a blank is none.
    return m_db
        .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ? AND length(trim(%3)) = 8")
                    .arg(m_names.pigeonTable, m_names.owner, m_names.elcode),
                {SelectedFancierId})
        .toInt();
}

QString TransferForm::LinkedCountText() const
{
    return text(m_names.textLinked) + QStringLiteral(" :  ") + QString::number(LinkedCount());
}

namespace
{
// Two characters in capitals; fewer take the last entry, which the result becomes. With no
// last entry what was typed stays: a typed year never becomes an empty one.
QString twoCharacters(const QString& kept, QString& entry)
{
    // With EntryYear "23", typing "4" keeps "4" as fewer than two characters, so "23" is returned;
    // typing "2024" gives "24".
    const QString r =
        kept.size() < 2 && !entry.trimmed().isEmpty() ? entry.toUpper() : kept.toUpper();
    entry = r;
    return r;
}
} // namespace

QString TransferForm::LeaveCountry(const QString& typed)
{
    // Only the first two characters count: "bel" becomes "BE".
    return twoCharacters(typed.left(2), EntryCountry);
}

QString TransferForm::LeaveYear(const QString& typed)
{
    // A year typed with four digits keeps its last two, as in the linking window.
    return twoCharacters(typed.right(2), EntryYear);
}

QString TransferForm::LeaveBand(const QString& typed)
{
    // A last band shorter than ten counts as written with leading zeros, as the linking
    // window shows it, so a completed band always has ten characters.
    const QString last = EntryBand.rightJustified(10, QLatin1Char('0'));
    QString r;
    if (typed.isEmpty()) {
        // An empty cell takes the last band plus one: "0000000123" gives 124, and left(7) + "124"
        // gives "0000000124". A number longer than ten digits stands alone.
        const QString n = QString::number(numberOf(last) + 1);
        r = last.left(qMax(0, 10 - int(n.size()))) + n;
    } else if (typed.size() > 10) {
        r = typed.left(10);
    } else {
        // A short entry keeps the front of the last band: last "BE12345678" with "99" typed gives
        // "BE123456" + "99".
        r = last.left(10 - int(typed.size())) + typed;
    }
    r = r.toUpper();
    EntryBand = r;
    return r;
}

QString TransferForm::SexMark() const
{
    // The mark is the first character of the numbered text.
    return text(m_names.textSexMark).trimmed().left(1);
}

QString TransferForm::LeaveSex(const QString& typed) const
{
    // An empty cell or a single blank stays blank; any other text becomes the sex mark.
    return typed.isEmpty() || typed == QLatin1String(" ") ? QStringLiteral(" ") : SexMark();
}

QList<TransferForm::Combine> TransferForm::Combines(QString* error) const
{
    QList<Combine> combines;
    QSqlQuery q;
    // The combine table and its columns are fixed names, not taken from TransferNames.
    if (!m_db.select(q, QStringLiteral("SELECT id, naam FROM combine ORDER BY id"), {}, error))
        return combines;
    while (q.next())
        combines << Combine{q.value(0).toInt(), NullText(q.value(1), QStringLiteral(" "))};
    return combines;
}

Status TransferForm::AddCombine(const QString& typed)
{
    // The next number: when another PC took it meanwhile, the database refuses it and the
    // number after is taken.
    Status added = Status::failure(QString());
    for (int attempt = 0; attempt < 20; ++attempt) {
        // max(id) is null on an empty table, and toInt gives 0, so the first combine gets id 1.
        const int id = m_db.scalar(QStringLiteral("SELECT max(id) FROM combine")).toInt() + 1;
        // A typed name is padded and cut to exactly 20: "Noord" gets 15 trailing blanks.
        const QString name = typed.trimmed().isEmpty()
                                 ? QStringLiteral("Combine  %1").arg(id)
                                 : (NullText(RemoveControlChars(typed), QStringLiteral(" ")) +
                                    QString(20, QLatin1Char(' ')))
                                       .left(20);
        added = m_db.exec(
            QStringLiteral("INSERT INTO combine (id, naam, l1, l2, l3) VALUES (?, ?, 0, 0, 0)"),
            {id, name});
        // Success, or any failure other than a duplicate key, returns at once; only a duplicate id
        // is retried, up to 20 times.
        if (added || !m_db.uniqueViolation())
            return added;
        // The waits grow from 0 to 19 ms.
        QThread::msleep(attempt); // two PCs that meet again and again drift apart
    }
    return added;
}

namespace
{
bool findCombine(Database& db, int combine, QSqlQuery& q)
{
    // True only when the select runs and the row exists; q is then positioned on it.
    return db.select(q, QStringLiteral("SELECT id, l1, l2, l3 FROM combine WHERE id = ?"),
                     {combine}) &&
           q.next();
}
} // namespace

TransferForm::Joined TransferForm::AddFancierToCombine(int combine, QString* error)
{
    if (SelectedFancierId == 0)
        return Joined::NoFancier;
    QSqlQuery q;
    if (!findCombine(m_db, combine, q))
        return Joined::NoSuchCombine;
    static const char* const places[3] = {"l1", "l2", "l3"};
    // Columns 1 to 3 of q are l1 to l3.
    for (int i = 0; i < 3; ++i) {
        // A fancier holds one place: twice would keep a real member out, for good.
        if (int(NumberValue(q.value(i + 1))) == SelectedFancierId)
            return Joined::AlreadyIn;
    }
    for (int i = 0; i < 3; ++i) {
        // 0 marks a free place, and the places are filled in the order l1, l2, l3.
        if (NumberValue(q.value(i + 1)) != 0)
            continue;
        // The select's result set is finished before the UPDATE runs.
        q.finish();
        const Status stored = m_db.exec(
            QStringLiteral("UPDATE combine SET %1 = ? WHERE id = ?").arg(QLatin1String(places[i])),
            {SelectedFancierId, combine});
        if (!stored) {
            if (error)
                *error = stored.message;
            return Joined::Failed;
        }
        return Joined::Added;
    }
    // All three places are taken, so a fourth member is refused with a warning.
    MsgBox(text(m_names.textFourthMember), MsgButtons::Ok, MsgIcon::Warning, kTitle);
    return Joined::Full;
}

Status TransferForm::DeleteCombine(int combine)
{
    // Only the combine row is deleted; the member fanciers' rows stay.
    return m_db.exec(QStringLiteral("DELETE FROM combine WHERE id = ?"), {combine});
}

QStringList TransferForm::CombineMembers(int combine, bool* found) const
{
    QStringList members;
    QSqlQuery q;
    *found = findCombine(m_db, combine, q);
    if (!*found)
        return members;
    for (int i = 1; i <= 3; ++i) {
        const int member = int(NumberValue(q.value(i)));
        // Free places are skipped, and so is a member whose fancier row cannot be read, so the
        // list can be shorter than the filled places.
        if (member <= 0)
            continue;
        QSqlQuery f;
        if (m_db.select(f,
                        QStringLiteral("SELECT %1 FROM %2 WHERE id = ?")
                            .arg(m_names.name, m_names.fancierTable),
                        {member}) &&
            f.next())
            members << NullText(f.value(0), QStringLiteral(" "));
    }
    return members;
}
