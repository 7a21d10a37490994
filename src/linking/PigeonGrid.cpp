/*
 * Holds one fancier's pigeon list as a grid of text cells, where row 0 is the heading, and applies
 * the linking window's editing rules to it. Keys and clicks come in through KeyPress and Click.
 * CommitCell completes the cell being left from the last band or colour and fills in country and
 * year defaults. m_bands maps each band key to the rows that hold it, so a duplicate band is found
 * without a scan; setCell keeps that map up to date. As a Qt table model it shows grid row r as
 * model row r - 1. Between beginBulk and endBulk it sends one reset instead of a notice per cell.
 */
#include "linking/PigeonGrid.h"

#include "shell/PigeonValues.h"

#include "platform/MessageBox.h"
#include "platform/junior/AnsiText.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QColor>
#include <QDate>

namespace
{
// The Translate text number for each column's heading, in Column order. Column 0 shows "#"
// instead.
const int kHeadingTexts[PigeonGrid::Cols] = {0, 35, 36, 37, 67, 38, 39, 40};

QString currentYear()
{
    // Two digits, e.g. a current year of 2024 gives "24".
    return QString::number(QDate::currentDate().year()).right(2);
}

// Number of a From or To text: exact for whole numbers, else as NumberValue reads it.
qint64 wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 exact = text.trimmed().toLongLong(&ok);
    // "123" is read exactly; text that toLongLong rejects goes to NumberValue. A result of 0 makes
    // GenerateBands do nothing.
    return ok ? exact : qint64(NumberValue(text));
}
} // namespace

PigeonGrid::PigeonGrid(QObject* parent) : QAbstractTableModel(parent)
{
    SetUpPigeonGrid();
}

void PigeonGrid::SetUpPigeonGrid()
{
    // Resets the whole model: it clears the cells, the paint marks and the band index together, so
    // no stale row stays indexed.
    beginResetModel();
    m_cells.clear();
    m_painted.clear();
    m_bands.clear();
    m_cells.append(Cells{});
    m_painted.append(false);
    for (int c = 0; c < Cols; ++c)
        m_cells[0][size_t(c)] = c == 0 ? QStringLiteral("#") : Translate(kHeadingTexts[c]);
    m_cells.append(Cells{});
    m_painted.append(false);
    m_cells[1][Number] = QStringLiteral("1");
    // Row 1 is indexed under its empty band key, just as every pigeon row is indexed from the
    // moment it exists.
    indexRow(1, true);
    m_row = 1;
    m_col = 1;
    endResetModel();
}

void PigeonGrid::SetRows(int rows)
{
    rows = qMax(rows, 1);
    if (rows < Rows()) {
        // Grid rows rows to Rows() - 1 are model rows rows - 1 to Rows() - 2. Each one leaves the
        // band index before its cells go, so m_bands never points past the end.
        beginRemoveRows({}, rows - 1, Rows() - 2);
        for (int r = Rows() - 1; r >= rows; --r)
            indexRow(r, false);
        m_cells.resize(rows);
        m_painted.resize(rows);
        endRemoveRows();
        // Keeps the current row on an existing pigeon row, with row 1 as the least.
        m_row = qMin(m_row, qMax(1, Rows() - 1));
    }
    while (Rows() < rows)
        addRow();
}

void PigeonGrid::addRow()
{
    // In bulk mode beginBulk has already begun a model reset, so no insert notice is sent.
    if (!m_bulk)
        beginInsertRows({}, Rows() - 1, Rows() - 1);
    m_cells.append(Cells{});
    m_painted.append(false);
    indexRow(Rows() - 1, true);
    if (!m_bulk)
        endInsertRows();
}

QString PigeonGrid::cell(int row, int column) const
{
    if (row < 0 || row >= Rows() || column < 0 || column >= Cols)
        return {};
    return m_cells.at(row).at(size_t(column));
}

void PigeonGrid::setCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= Rows() || column < 0 || column >= Cols)
        return;
    // Only country, year and band make up the band key. The row is taken out of the index under
    // its old key and put back under its new one, so m_bands matches the cells after every change.
    // The heading row is never indexed.
    const bool keyed = row > 0 && column >= Country && column <= Band;
    if (keyed)
        indexRow(row, false);
    m_cells[row][size_t(column)] = text;
    if (keyed)
        indexRow(row, true);
    changed(row, column);
}

void PigeonGrid::changed(int row, int column)
{
    // The heading row has no model row, and in bulk mode endBulk's reset covers every cell.
    if (m_bulk || row < 1)
        return;
    const QModelIndex at = index(row - 1, column);
    Q_EMIT dataChanged(at, at);
}

QString PigeonGrid::JoinedBand(int row) const
{
    return cell(row, Country) + cell(row, Year) + cell(row, Band);
}

QString PigeonGrid::bandKey(int row) const
{
    // A band is the number it is: "7777771" and "0007777771" are one band.
    return Band::Key(cell(row, Country), cell(row, Year), cell(row, Band));
}

void PigeonGrid::indexRow(int row, bool add)
{
    if (row < 1)
        return;
    const QString key = bandKey(row);
    if (add) {
        m_bands[key].insert(row);
        return;
    }
    auto it = m_bands.find(key);
    if (it == m_bands.end())
        return;
    // Removing deletes a key whose set becomes empty, so a key present in m_bands always has at
    // least one row.
    it->erase(row);
    if (it->empty())
        m_bands.erase(it);
}

void PigeonGrid::SetCurrent(int row, int column)
{
    m_row = qBound(1, row, qMax(1, Rows() - 1));
    m_col = qBound(0, column, Cols - 1);
    Q_EMIT currentMoved(m_row, m_col);
}

void PigeonGrid::MoveTo(int row, int column)
{
    if (row == m_row && column == m_col)
        return;
    CommitCell();
    SetCurrent(row, column);
}

void PigeonGrid::applyCountryDefault(int row)
{
    if (!cell(row, Country).isEmpty())
        return;
    // An empty country copies the row above; row 1 takes the translated default text.
    setCell(row, Country, row > 1 ? cell(row - 1, Country) : Translate(41));
}

void PigeonGrid::applyYearDefault(int row)
{
    // A year shorter than two characters counts as missing and is replaced by the row above's
    // year, or by the current year on row 1.
    if (cell(row, Year).size() >= 2)
        return;
    setCell(row, Year, row > 1 ? cell(row - 1, Year) : currentYear());
}

void PigeonGrid::CommitCell()
{
    const int r = m_row;
    if (r < 1 || r >= Rows())
        return;
    QString t = cell(r, m_col);
    switch (m_col) {
    case Country:
        // Only the last three country characters and the last two year characters are kept.
        if (t.size() > 3)
            setCell(r, Country, t.right(3));
        applyCountryDefault(r);
        break;
    case Year:
        if (t.size() > 2)
            setCell(r, Year, t.right(2));
        applyYearDefault(r);
        break;
    case Band:
        if (!t.isEmpty() && t.size() < 10) {
            // A short band is completed on the left from the band committed last. Example: the
            // last band is "0007777771" and "85" is typed, so its first 8 characters "00077777"
            // plus "85" give "0007777785".
            t = (m_lastFedBand.left(10 - int(t.size())) + t).right(10);
            setCell(r, Band, t);
        }
        // It is set even when the cell is empty, so the band committed last is always what
        // completes the next one.
        m_lastFedBand = cell(r, Band);
        applyCountryDefault(r);
        applyYearDefault(r);
        break;
    case Color:
        if (t.size() > 4)
            t = t.left(4);
        if (!t.isEmpty()) {
            // The colour is completed the same way, on the left from the colour committed last.
            // Example: the last colour is "ABCD" and "X" is typed, giving "ABCX". An empty colour
            // leaves m_lastColor as it was.
            t = m_lastColor.left(4 - int(t.size())) + t;
            m_lastColor = t;
        }
        setCell(r, Color, t);
        // Defaults are added only on a row that has a band, so a colour alone does not fill in a
        // country and year.
        if (cell(r, Band).isEmpty())
            break;
        applyCountryDefault(r);
        applyYearDefault(r);
        break;
    default:
        break;
    }
}

void PigeonGrid::KeyPress(ushort key)
{
    if (!m_fancierShown || m_col < Country || m_col > Color)
        return;
    const int r = m_row;
    if (r < 1 || r >= Rows())
        return; // no pigeon row (a fancier that could not be shown)
    if (key == 13) {
        CommitCell();
        // On a duplicate band the message is shown and the current cell stays on this row so the
        // user can correct it.
        if (CheckBandInList(r, Translate(37)))
            return;
        const int next = r + 1;
        // Enter on the last row adds a new empty row before moving down, so there is always a row
        // below to move to.
        if (next > Rows() - 1)
            addRow();
        setCell(next, Number, QString::number(next));
        SetCurrent(next, m_col);
    } else if (key == 8) {
        QString t = cell(r, m_col);
        t.chop(1);
        setCell(r, m_col, t);
    } else if (key > 31 && QChar(key).isPrint() && AnsiText::Has(QChar(key))) {
        // never Delete (127) or another control code, nor what the clock cannot show
        const QString mask = m_col == Year ? QStringLiteral("/N ") : QString();
        const QString t = cell(r, m_col);
        // Only the year column gets a mask. A key is added only when CheckMask accepts it, and a
        // cell holds at most 10 characters.
        if (CheckMask(t, mask, key, 0))
            setCell(r, m_col, (t + QChar(key)).left(10));
    }
    // After Enter, m_row is already the next row, so it is that cell which is put in capitals.
    setCell(m_row, m_col, cell(m_row, m_col).toUpper());
}

void PigeonGrid::Click(int row, int column)
{
    if (row < 1 || row >= Rows())
        return;
    if (column == Sex)
        setCell(row, Sex, cell(row, Sex).isEmpty() ? Translate(68) : QString());
    else if (column == Del)
        setCell(row, Del, cell(row, Del).isEmpty() ? QStringLiteral("X") : QString());
}

bool PigeonGrid::CheckBandInList(int row, const QString& title)
{
    if (row < 1 || row >= Rows())
        return false;
    const auto it = m_bands.constFind(bandKey(row));
    if (it == m_bands.constEnd())
        return false;
    // std::set keeps the rows in order, so the lowest other row holding the band is the one named.
    for (const int other : *it) {
        if (other == row)
            continue;
        MsgBox(QStringLiteral("Fed. band ") + JoinedBand(row) +
                   QStringLiteral(" already used by this fancier in row %1").arg(other),
               MsgButtons::Ok, MsgIcon::Warning, title);
        return true;
    }
    return false;
}

void PigeonGrid::GenerateBands(const QString& from, const QString& to)
{
    // The trailing digits of from are the start number and whatever comes before them is kept as a
    // prefix. Example: from "AB100", to "103" gives prefix "AB", room 8, and the bands
    // "AB00000100" to "AB00000103".
    int split = int(from.size());
    while (split > 0 && from.at(split - 1) >= QLatin1Char('0') &&
           from.at(split - 1) <= QLatin1Char('9'))
        --split;
    const QString prefix = from.left(split);
    const qint64 start = wholeNumber(from.mid(split));
    const qint64 end = wholeNumber(to);
    if (start == 0 || end == 0 || prefix.size() >= 10)
        return;
    if (Rows() < 2)
        SetRows(2);
    const int room = 10 - int(prefix.size());
    const QString zeros(10, QLatin1Char('0'));
    for (qint64 n = start; n <= end; ++n) {
        // Each band is written into the last row, which is always the empty row. It gets the
        // default country and year, then a new empty row is added after it.
        const int r = Rows() - 1;
        setCell(r, Band, prefix + (zeros + QString::number(n)).right(room));
        setCell(r, Number, QString::number(r));
        if (cell(r, Country).isEmpty())
            setCell(r, Country, Translate(41));
        if (cell(r, Year).isEmpty())
            setCell(r, Year, currentYear());
        if (CheckBandInList(r, Translate(46))) {
            // A duplicate band is cleared and the same row takes the next number, so the list gets
            // no gap.
            setCell(r, Band, QString());
        } else {
            addRow();
            setCell(Rows() - 1, Number, QString::number(Rows() - 1)); // the next row, numbered
        }
    }
}

void PigeonGrid::PaintRow(int row, bool yellow)
{
    // Only a change in state sends a notice. The colour covers columns 1 to the end and leaves the
    // number column unpainted.
    if (row < 1 || row >= Rows() || m_painted[row] == yellow)
        return;
    m_painted[row] = yellow;
    if (!m_bulk)
        Q_EMIT dataChanged(index(row - 1, 1), index(row - 1, Cols - 1), {Qt::BackgroundRole});
}

bool PigeonGrid::isPainted(int row) const
{
    return row >= 1 && row < Rows() && m_painted.at(row);
}

void PigeonGrid::beginBulk()
{
    beginResetModel();
    m_bulk = true;
}

void PigeonGrid::endBulk()
{
    m_bulk = false;
    endResetModel();
}

int PigeonGrid::rowCount(const QModelIndex& parent) const
{
    // The heading row is not a model row; it is served by headerData instead.
    return parent.isValid() ? 0 : Rows() - 1;
}

int PigeonGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Cols;
}

QVariant PigeonGrid::data(const QModelIndex& index, int role) const
{
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return cell(row, index.column());
    case Qt::BackgroundRole:
        if (index.column() > 0 && isPainted(row))
            return QColor(255, 255, 0);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Number)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() < Del)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant PigeonGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return cell(0, section);
}
