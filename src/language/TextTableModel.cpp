/*
 * Keeps an in-memory copy of a text table's id, Default and Other columns, in id order, for a
 * grid. Load replaces the copy and resets the model. setData is the only path that writes. It
 * removes control characters, runs the optional check and skips values that have not changed. It
 * then updates the first database row whose three values still equal the copy. If that update
 * fails or matches no row, it reloads and emits failed. If it succeeds, it updates the copy and
 * emits dataChanged and then stored.
 */
#include "language/TextTableModel.h"

#include "shell/ValueText.h"

#include <QSqlQuery>

TextTableModel::TextTableModel(Database& db, const QString& table, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_table(table)
{
}

bool TextTableModel::Load(QString* error)
{
    // The reset is opened before the rows are cleared, so views never read a list that is half
    // filled.
    beginResetModel();
    m_rows.clear();
    QSqlQuery q;
    const SqlDialect& d = m_db.dialect();
    // Only "default" goes through the dialect's id. The table name and "other" are put into the
    // statement as they are.
    const bool ok = m_db.select(q,
                                QStringLiteral("SELECT id, %1, other FROM %2 ORDER BY id")
                                    .arg(d.id(QStringLiteral("default")), m_table),
                                {}, error);
    // If the select fails, the model stays empty, but the reset is still closed.
    while (ok && q.next())
        m_rows << QVariantList{q.value(0), q.value(1), q.value(2)};
    endResetModel();
    return ok;
}

QString TextTableModel::text(int row, int column) const
{
    // Out-of-range cells give an empty string, and so do null values, through toString.
    return row >= 0 && row < m_rows.size() && column >= 0 && column < Columns
               ? m_rows.at(row).at(column).toString()
               : QString();
}

int TextTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TextTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant TextTableModel::data(const QModelIndex& index, int role) const
{
    // Any role other than display or edit gets no value.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return text(index.row(), index.column());
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    const char* const captions[Columns] = {"id", "Default", "Other"};
    return section >= 0 && section < Columns ? QString::fromLatin1(captions[section]) : QVariant();
}

Qt::ItemFlags TextTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the id column cannot be edited.
    if (index.column() != Id)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TextTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // A role other than edit, an invalid index, the id column or a row past the copy is refused
    // without any message.
    if (role != Qt::EditRole || !index.isValid() || index.column() == Id ||
        index.row() >= m_rows.size())
        return false;
    // Control characters are removed before the check runs, so both the check and the database see
    // the cleaned text.
    const QString typed = RemoveControlChars(value.toString());
    const QString fault = m_check ? m_check(typed) : QString();
    if (!fault.isEmpty()) {
        Q_EMIT failed(fault);
        return false;
    }
    const QVariantList& before = m_rows.at(index.row());
    // An equal text is accepted without a write. A null value is always written, even when the
    // typed text is empty.
    if (!before.at(index.column()).isNull() && before.at(index.column()).toString() == typed)
        return true;
    // The table has no key of its own: the row is the first that holds the values shown.
    const SqlDialect& d = m_db.dialect();
    const QString column =
        index.column() == Default ? d.id(QStringLiteral("default")) : QStringLiteral("other");
    int rows = 0;
    // The parameters are the new text, then id, default and other as they were read. Each of the
    // three is compared with the dialect's sameAs.
    const Status changed = m_db.exec(
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = (SELECT %3 FROM %1 WHERE id %4 AND %5 %4 "
                       "AND other %4 LIMIT 1)")
            .arg(m_table, column, d.rowKey(), d.sameAs(), d.id(QStringLiteral("default"))),
        {typed, before.at(0), before.at(1), before.at(2)}, &rows);
    // A successful statement that changes no row, or more than one row, means the values shown no
    // longer match the database.
    if (!changed || rows != 1) {
        const QString why =
            changed ? QStringLiteral("The text is not as this window read it (changed elsewhere).")
                    : changed.message;
        // The reload shows the stored table again. Any error from the reload is not reported.
        Load();
        Q_EMIT failed(why);
        return false;
    }
    // The copy changes only after exactly one row was updated.
    m_rows[index.row()][index.column()] = typed;
    Q_EMIT dataChanged(index, index);
    Q_EMIT stored();
    return true;
}
