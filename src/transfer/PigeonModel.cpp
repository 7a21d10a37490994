#include "transfer/TransferModels.h"

#include "platform/junior/AnsiText.h"
#include "shell/PigeonLists.h"
#include "shell/PigeonValues.h"
#include "shell/ValueText.h"
#include "transfer/ValdarRecords.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace
{
const QString kChangedElsewhere =
    QStringLiteral("The stored pigeon is not as this window read it (changed elsewhere).");
} // namespace

PigeonModel::PigeonModel(TransferForm& form, QObject* parent)
    : QAbstractTableModel(parent), m_form(form)
{
}

QString PigeonModel::field(int column) const
{
    const TransferNames& n = m_form.names();
    switch (column) {
    case Owner:
        return n.owner;
    case Country:
        return n.country;
    case Year:
        return n.year;
    case Band:
        return n.band;
    case ElBand:
        return n.elcode;
    case Sex:
        return n.sex;
    default:
        return {};
    }
}

bool PigeonModel::Load(int fancierId, QString* error)
{
    beginResetModel();
    m_fancier = fancierId;
    m_rows.clear();
    m_pending = false;
    m_fields = m_form.db().fieldNames(m_form.names().pigeonTable);
    for (QString& f : m_fields)
        f = f.toLower();
    bool ok = true;
    if (fancierId != 0) {
        QStringList quoted;
        for (const QString& f : m_fields)
            quoted << m_form.db().dialect().id(f);
        QSqlQuery q;
        ok = m_form.db().select(q,
                                QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                    .arg(quoted.join(QStringLiteral(", ")),
                                         m_form.names().pigeonTable, m_form.names().owner),
                                {fancierId}, error);
        while (ok && q.next()) {
            QVariantList row;
            for (int i = 0; i < m_fields.size(); ++i)
                row << q.value(i);
            m_rows << row;
        }
    }
    endResetModel();
    return ok;
}

QString PigeonModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const int at = int(m_fields.indexOf(field(column)));
    return at < 0 ? QString() : m_rows.at(row).at(at).toString();
}

int PigeonModel::rowCount(const QModelIndex& parent) const
{
    // The last row is where a new pigeon is typed.
    return parent.isValid() || m_fancier == 0 ? 0 : int(m_rows.size()) + 1;
}

int PigeonModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant PigeonModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QString text = cell(index.row(), index.column());
    // A chip shows as it is compared and sent: in capitals (an older program's small letters).
    return index.column() == ElBand && Chip::IsChip(text) ? Chip::Normalised(text) : text;
}

QVariant PigeonModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    if (section == Owner)
        return QStringLiteral("liefhebber");
    return m_form.text(m_form.names().pigeonColumns.at(size_t(section - 1)));
}

Qt::ItemFlags PigeonModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() != Owner)
        f |= Qt::ItemIsEditable;
    return f;
}

bool PigeonModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() == Owner || m_fancier == 0)
        return false;
    const int r = index.row();
    const QString typed = RemoveControlChars(value.toString());
    const QString missing = AnsiText::Unmappable(typed);
    if (!missing.isEmpty()) {
        Q_EMIT refused(
            QStringLiteral("\"%1\" holds %2, which the clock cannot show; it was not stored.")
                .arg(typed, missing));
        return false;
    }
    if (r < pigeons()) {
        // A cell opened and left as it was (F2, Enter) is not typed: nothing is written, no
        // entry rule turns its "5" into another year.
        const QString now = cell(r, index.column());
        const bool same = index.column() == ElBand ? (Chip::IsBlank(typed) && Chip::IsBlank(now)) ||
                                                         Chip::Same(typed, now)
                                                   : typed == now;
        if (same)
            return true;
    }
    if (index.column() == ElBand) {
        const QString why = chipRefusal(r, typed.trimmed().toUpper());
        if (!why.isEmpty()) {
            Q_EMIT refused(why);
            return false;
        }
    }
    if (index.column() == Sex) {
        // The column holds the sex mark or nothing: another letter (an "M", say) would be
        // stored as the mark without a word.
        const QString mark = m_form.SexMark().left(1);
        const QString t = typed.trimmed();
        if (!t.isEmpty() && t.left(1).compare(mark, Qt::CaseInsensitive) != 0) {
            Q_EMIT refused(
                QStringLiteral("The Sex column takes %1 or nothing; \"%2\" was not stored.")
                    .arg(mark, t));
            return false;
        }
    }
    if (r < m_rows.size())
        return put(r, index.column(), typed);
    if (typed.trimmed().isEmpty())
        return true; // nothing typed: no new pigeon
    // One pigeon is entered at a time: one begun before and left without a band goes.
    if (m_pending)
        LeaveRow(int(m_rows.size()) - 1);
    const int at = int(m_rows.size());
    // A new pigeon: the row takes its owner when it begins, and the typed cell its rule.
    QVariantList row;
    for (int i = 0; i < m_fields.size(); ++i)
        row << QVariant();
    row[m_fields.indexOf(m_form.names().owner)] = m_fancier;
    // Country and year start as the last ones entered, so a pigeon begun in another column
    // does not go to the clock without them.
    const int country = int(m_fields.indexOf(field(Country))),
              year = int(m_fields.indexOf(field(Year)));
    if (country >= 0 && !m_form.EntryCountry.trimmed().isEmpty())
        row[country] = m_form.EntryCountry.trimmed().left(2).toUpper();
    if (year >= 0 && !m_form.EntryYear.trimmed().isEmpty())
        row[year] = m_form.EntryYear.trimmed().right(2);
    row[m_fields.indexOf(field(index.column()))] = ruled(index.column(), typed);
    beginInsertRows({}, at + 1, at + 1);
    m_rows << row;
    endInsertRows();
    // It is stored once it has a band; until then it is only on the screen.
    m_pending = true;
    if (index.column() != Band) {
        Q_EMIT dataChanged(this->index(at, 0), this->index(at, Columns - 1));
        return true;
    }
    keepSexCell(at);
    return storePending(at);
}

void PigeonModel::keepSexCell(int row)
{
    if (!m_form.names().korvane)
        return;
    // Korvane keeps the sex cell to its first character once a band is entered.
    const int sex = int(m_fields.indexOf(field(Sex)));
    const QString mark = m_rows.at(row).at(sex).toString().left(1);
    const QString wanted = mark.isEmpty() ? QStringLiteral(" ") : mark;
    if (m_rows.at(row).at(sex).toString() != wanted || m_rows.at(row).at(sex).isNull())
        m_rows[row][sex] = wanted;
}

// The pigeon being entered has its band: stored, or, when the band is refused, gone with
// all that was typed for it (nothing of it was stored).
bool PigeonModel::storePending(int row)
{
    const QString twice = bandRefusal(row);
    if (!twice.isEmpty()) {
        dropPending();
        Q_EMIT refused(twice);
        return false;
    }
    m_pending = false;
    if (!store(row, {}))
        return false;
    Q_EMIT dataChanged(index(row, 0), index(row, Columns - 1));
    return true;
}

void PigeonModel::dropPending()
{
    if (!m_pending || m_rows.isEmpty())
        return;
    const int row = int(m_rows.size()) - 1;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    m_pending = false;
    endRemoveRows();
}

bool PigeonModel::isPending(int row) const
{
    return m_pending && row == m_rows.size() - 1;
}

void PigeonModel::LeaveRow(int row)
{
    // A pigeon left without a band was never stored: it does not stay on the screen.
    if (isPending(row) && cell(row, Band).trimmed().isEmpty())
        dropPending();
}

bool PigeonModel::LeaveCell(int row, int column)
{
    if (row < 0 || row >= m_rows.size() || column == Owner)
        return false;
    // A typed cell took its rule as it was typed; a cell only passed through is never
    // written. The band of the pigeon being entered, left empty, is the next band.
    if (isPending(row) && column == Band && cell(row, Band).trimmed().isEmpty())
        return put(row, column, QString());
    return true;
}

bool PigeonModel::StoreChip(int row, const QString& code)
{
    const int at = int(m_fields.indexOf(field(ElBand)));
    if (row < 0 || row >= pigeons() || at < 0 || !Chip::IsChip(code))
        return false;
    const QVariantList before = m_rows.at(row);
    m_rows[row][at] = Chip::Normalised(code);
    return commit(row, before);
}

// The row as it now stands goes to the database when it differs from before.
bool PigeonModel::commit(int row, const QVariantList& before)
{
    if (sameRow(m_rows.at(row), before))
        return true;
    if (!store(row, before))
        return false;
    Q_EMIT dataChanged(index(row, 0), index(row, Columns - 1));
    return true;
}

QString PigeonModel::chipRefusal(int row, const QString& chip) const
{
    if (Chip::IsBlank(chip))
        return {};
    const QString notChip = Chip::Refusal(chip);
    if (!notChip.isEmpty())
        return QStringLiteral("Not stored: %1.").arg(notChip);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i != row && Chip::Same(cell(i, ElBand), chip))
            return QStringLiteral(
                       "El. band %1 is already on row %2 of this list; it was not stored again.")
                .arg(Chip::Normalised(chip))
                .arg(i + 1);
    }
    const QString holder =
        PigeonLists::ChipHolder(m_form.db(), m_form.names().lists(), chip, m_fancier);
    if (!holder.isEmpty())
        return QStringLiteral("El. band %1 is on pigeon %2 already; it was not stored.")
            .arg(Chip::Normalised(chip), holder);
    return {};
}

QString PigeonModel::ruled(int column, const QString& typed)
{
    switch (column) {
    case Country:
        return m_form.LeaveCountry(typed);
    case Year:
        return m_form.LeaveYear(typed);
    case Band:
        return m_form.LeaveBand(typed);
    case Sex:
        return m_form.LeaveSex(typed);
    default:
        return Chip::Normalised(typed); // the electronic band
    }
}

// The cell takes the typed text by its column's entry rule, and the row is stored.
bool PigeonModel::put(int row, int column, const QString& typed)
{
    const int at = int(m_fields.indexOf(field(column)));
    if (at < 0)
        return false;
    const QVariantList before = m_rows.at(row);
    const bool pending = isPending(row);
    // A cell that already shows the kept text keeps its stored value (no needless write).
    const QString kept = ruled(column, typed);
    if (cell(row, column) != kept || before.at(at).isNull())
        m_rows[row][at] = kept;
    if (column == Band)
        keepSexCell(row);
    if (pending) {
        // The pigeon being entered is stored once it has a band.
        if (cell(row, Band).trimmed().isEmpty()) {
            Q_EMIT dataChanged(index(row, 0), index(row, Columns - 1));
            return true;
        }
        return storePending(row);
    }
    // Only a band that changes is looked for elsewhere in the list (a pigeon stored twice
    // before keeps its other fields editable).
    if (column == Country || column == Year || column == Band) {
        const QString why = sameRow(m_rows.at(row), before) ? QString() : bandRefusal(row);
        if (!why.isEmpty()) {
            m_rows[row] = before; // the cell shows what is stored
            Q_EMIT dataChanged(index(row, 0), index(row, Columns - 1));
            Q_EMIT refused(why);
            return false;
        }
    }
    return commit(row, before);
}

// A band the list holds on another row already: one pigeon, one band.
QString PigeonModel::bandRefusal(int row) const
{
    if (cell(row, Band).trimmed().isEmpty())
        return {};
    // A band is the number it is: "7777771" and "0007777771" are one band.
    const QString key = Band::Key(cell(row, Country), cell(row, Year), cell(row, Band));
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i != row && Band::Key(cell(i, Country), cell(i, Year), cell(i, Band)) == key)
            return QStringLiteral(
                       "The band %1 is already on row %2 of this list; it was not stored again.")
                .arg(Band::Shown(cell(row, Country), cell(row, Year), cell(row, Band)))
                .arg(i + 1);
    }
    return {};
}

// Equal values, and Null where the other is Null: an empty text is not a Null.
bool PigeonModel::sameRow(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i) || a.at(i).isNull() != b.at(i).isNull())
            return false;
    }
    return true;
}

bool PigeonModel::store(int row, const QVariantList& before)
{
    // A chip the row takes now is one pigeon's: looked for among the other fanciers' inside
    // the write's own transaction, so two PCs never give it to two pigeons.
    const int at = int(m_fields.indexOf(field(ElBand)));
    const QString chip = cell(row, ElBand);
    const bool newChip = Chip::IsChip(chip) && (before.isEmpty() || at < 0 ||
                                                !Chip::Same(before.at(at).toString(), chip));
    if (!newChip)
        return write(row, before);
    Database& db = m_form.db();
    const PigeonLists::Table& t = m_form.names().lists();
    if (!db.transaction())
        return fail(db.lastError());
    QString error;
    const Status locked = PigeonLists::Lock(db, t, m_fancier);
    const QString holder =
        locked ? PigeonLists::ChipHolder(db, t, chip, m_fancier, &error) : QString();
    if (!locked || !error.isEmpty() || !holder.isEmpty()) {
        db.rollback();
        return fail(!locked ? locked.message
                    : !error.isEmpty()
                        ? error
                        : QStringLiteral("El. band %1 is on pigeon %2 already; it was not stored.")
                              .arg(Chip::Normalised(chip), holder));
    }
    if (!write(row, before)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        const QString why = db.lastError();
        db.rollback();
        return fail(why);
    }
    return true;
}

bool PigeonModel::write(int row, const QVariantList& before)
{
    Database& db = m_form.db();
    const TransferNames& n = m_form.names();
    QVariantList& now = m_rows[row];
    if (!n.volring.isEmpty()) {
        // The joined federation band follows its parts, as the linking window writes it.
        const int at = int(m_fields.indexOf(n.volring));
        if (at >= 0)
            now[at] = cell(row, Country) + cell(row, Year) + cell(row, Band);
    }
    QStringList names;
    QVariantList values;
    if (before.isEmpty()) {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (!now.at(i).isNull()) { // the table's defaults stand for the rest
                names << db.dialect().id(m_fields.at(i));
                values << now.at(i);
            }
        }
        // The row as stored, with the table's defaults, is what later changes look for.
        QStringList all;
        for (const QString& f : m_fields)
            all << db.dialect().id(f);
        QVariantList stored;
        QString error;
        if (!db.insertReturningRow(n.pigeonTable, names, values, all, &stored, &error))
            return fail(error);
        now = stored;
        return true;
    }
    QStringList set, match;
    QVariantList matchValues;
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString id = db.dialect().id(m_fields.at(i));
        if (!sameRow({now.at(i)}, {before.at(i)})) {
            set << id + QStringLiteral(" = ?");
            values << now.at(i);
        }
        match << id + QLatin1Char(' ') + db.dialect().sameAs();
        matchValues << before.at(i);
    }
    if (set.isEmpty())
        return true;
    // The table has no key of its own: the row is the first one that holds the old values
    // (identical rows are one pigeon written twice, so any of them will do).
    int rows = 0;
    const Status changed =
        db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = (SELECT %3 FROM %1 WHERE %4 LIMIT 1)")
                    .arg(n.pigeonTable, set.join(QStringLiteral(", ")), db.dialect().rowKey(),
                         match.join(QStringLiteral(" AND "))),
                values + matchValues, &rows);
    if (!changed)
        return fail(changed.message);
    if (rows != 1)
        return fail(kChangedElsewhere);
    QStringList all;
    for (const QString& f : m_fields)
        all << db.dialect().id(f);
    return reread(row, all, now);
}

// The row as the database holds it now (its defaults, how it stored an empty text), found by
// the values just written: what later changes look for.
bool PigeonModel::reread(int row, const QStringList& columns, const QVariantList& values)
{
    Database& db = m_form.db();
    QStringList all, match;
    for (const QString& f : m_fields)
        all << db.dialect().id(f);
    for (const QString& column : columns)
        match << column + QLatin1Char(' ') + db.dialect().sameAs();
    QSqlQuery q;
    if (!db.select(q,
                   QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 1")
                       .arg(all.join(QStringLiteral(", ")), m_form.names().pigeonTable,
                            match.join(QStringLiteral(" AND "))),
                   values) ||
        !q.next())
        return fail(kChangedElsewhere);
    for (int i = 0; i < m_fields.size(); ++i)
        m_rows[row][i] = q.value(i);
    return true;
}

bool PigeonModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    Database& db = m_form.db();
    for (int r = row + count - 1; r >= row; --r) {
        if (isPending(r)) {
            dropPending(); // never stored
            continue;
        }
        QStringList match;
        for (const QString& f : m_fields)
            match << db.dialect().id(f) + QLatin1Char(' ') + db.dialect().sameAs();
        int rows = 0;
        const Status removed =
            db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = (SELECT %2 FROM %1 WHERE %3 LIMIT 1)")
                        .arg(m_form.names().pigeonTable, db.dialect().rowKey(),
                             match.join(QStringLiteral(" AND "))),
                    m_rows.at(r), &rows);
        if (!removed || rows != 1)
            return fail(removed ? kChangedElsewhere : removed.message);
        beginRemoveRows({}, r, r);
        m_rows.removeAt(r);
        endRemoveRows();
    }
    return true;
}

bool PigeonModel::fail(const QString& why)
{
    m_error = why;
    Load(m_fancier); // show what is stored, not what failed
    Q_EMIT failed(why);
    return false;
}
