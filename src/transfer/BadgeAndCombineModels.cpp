// The transfer window's badge grid and combine list.
#include "transfer/TransferModels.h"

#include "platform/junior/AnsiText.h"
#include "shell/PigeonLists.h"
#include "shell/PigeonValues.h"
#include "shell/ValueText.h"
#include "transfer/ValdarRecords.h"

#include <QSqlQuery>
#include <QSqlRecord>

BadgeModel::BadgeModel(TransferForm& form, QObject* parent)
    : QAbstractTableModel(parent), m_form(form)
{
}

// The rows become (id, badge) pairs in id order. A failed select leaves the model empty with the
// reason in error, and the reset is still closed so views show the cleared list.
bool BadgeModel::Load(QString* error)
{
    beginResetModel();
    m_rows.clear();
    QSqlQuery q;
    const bool ok = m_form.db().select(
        q, QStringLiteral("SELECT id, badge FROM badges ORDER BY id"), {}, error);
    while (ok && q.next())
        m_rows << qMakePair(q.value(0).toInt(), q.value(1));
    endResetModel();
    return ok;
}

QString BadgeModel::Shown(const QVariant& badge)
{
    return ValdarRecords::ShownBadge(badge);
}

int BadgeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BadgeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant BadgeModel::data(const QModelIndex& index, int role) const
{
    // Display and edit roles both give the shown form, so an editor opens with the text the grid
    // shows.
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || index.row() >= m_rows.size())
        return {};
    return Shown(m_rows.at(index.row()).second);
}

QVariant BadgeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section != 0)
        return {};
    return m_form.text(m_form.names().badgeColumn);
}

Qt::ItemFlags BadgeModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool BadgeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size())
        return false;
    // Control characters are removed and the text is cut to 10 characters, so a 12-character badge
    // is stored as its first 10.
    const QString badge =
        NullText(RemoveControlChars(value.toString()), QStringLiteral(" ")).left(10);
    // Characters without an AnsiText mapping are named in the failed signal, and nothing is
    // written.
    const QString missing = AnsiText::Unmappable(badge);
    if (!missing.isEmpty()) {
        Q_EMIT failed(
            QStringLiteral(
                "The badge \"%1\" holds %2, which the clock cannot show; it was not stored.")
                .arg(badge, missing));
        return false;
    }
    const Status stored =
        m_form.db().exec(QStringLiteral("UPDATE badges SET badge = ? WHERE id = ?"),
                         {badge, m_rows.at(index.row()).first});
    if (!stored) {
        Q_EMIT failed(stored.message);
        return false;
    }
    // The cached badge changes only after the UPDATE succeeded, so the grid shows what is stored.
    m_rows[index.row()].second = badge;
    Q_EMIT dataChanged(index, index);
    return true;
}

CombineModel::CombineModel(TransferForm& form, QObject* parent)
    : QAbstractListModel(parent), m_form(form)
{
}

bool CombineModel::Load(QString* error)
{
    beginResetModel();
    QString why;
    // Combines reports trouble only through why: an empty why means success, and error, when
    // given, is then set to the empty text.
    m_rows = m_form.Combines(&why);
    endResetModel();
    if (error)
        *error = why;
    return why.isEmpty();
}

int CombineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CombineModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || index.row() >= m_rows.size())
        return {};
    return m_rows.at(index.row()).name;
}

QVariant CombineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section != 0)
        return {};
    return m_form.text(m_form.names().combineColumn);
}

bool CombineModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // The whole range must lie inside the list; a child parent, a negative row or a zero count
    // removes nothing.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    for (int r = row; r < row + count; ++r) {
        // Deletes go one at a time and stop at the first that fails, returning false without
        // reloading, so combines deleted before it stay listed.
        if (!m_form.DeleteCombine(m_rows.at(r).id))
            return false;
    }
    // After all deletes the list is read again from Combines in one reset instead of removing rows
    // one by one.
    Load();
    return true;
}
