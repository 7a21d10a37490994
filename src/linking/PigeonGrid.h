#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <set>

// One fancier's pigeon list as the linking window edits it: grid row 0 is the heading,
// pigeon rows are 1 to Rows() - 1; columns 0 "#", 1 country, 2 year, 3 federation band,
// 4 colour, 5 sex mark, 6 electronic band, 7 "X" to drop. As a model it shows the pigeon
// rows (model row = grid row - 1) under translated headings.
class PigeonGrid : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Number = 0, Country, Year, Band, Color, Sex, ElBand, Del, Cols };

    explicit PigeonGrid(QObject* parent = nullptr);

    // Whether a fancier is shown: without one no cell takes a key.
    void setFancierShown(bool shown) { m_fancierShown = shown; }
    // The federation band and the colour last committed: a shorter one typed next is
    // completed from them. Kept across the fanciers the grid shows.
    QString lastFedBand() const { return m_lastFedBand; }
    QString lastColor() const { return m_lastColor; }
    void setLastEntries(const QString& fedBand, const QString& color)
    {
        m_lastFedBand = fedBand;
        m_lastColor = color;
    }

    // Heading row and one empty row numbered 1.
    void SetUpPigeonGrid();
    int Rows() const { return int(m_cells.size()); }
    void SetRows(int rows);
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);

    int Row() const { return m_row; }
    int Col() const { return m_col; }
    // The user moves the current cell: the cell being left is committed first.
    void MoveTo(int row, int column);
    // The program moves the current cell (reading down the list, loading).
    void SetCurrent(int row, int column);

    // A key typed into the current cell (character code; 8 Backspace, 13 Enter).
    void KeyPress(ushort key);
    void CommitCell();
    // A click on a cell: toggles the sex mark (column 5) and the drop mark (column 7).
    void Click(int row, int column);
    // True, with its message under title, when another row than row holds row's band
    // (compared as the number it is).
    bool CheckBandInList(int row, const QString& title);
    void GenerateBands(const QString& from, const QString& to);

    QString JoinedBand(int row) const;
    void PaintRow(int row, bool yellow);
    bool isPainted(int row) const;

    // Filling many rows at once (loading a list) without a notice per cell.
    void beginBulk();
    void endBulk();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    // The current cell moved; the view follows and shows the row.
    void currentMoved(int row, int column);

private:
    using Cells = std::array<QString, Cols>;
    void addRow();
    QString bandKey(int row) const;
    void indexRow(int row, bool add);
    void applyCountryDefault(int row);
    void applyYearDefault(int row);
    void changed(int row, int column);

    bool m_fancierShown = false;
    QString m_lastFedBand = QStringLiteral("0000000000");
    QString m_lastColor;
    QList<Cells> m_cells;
    QList<bool> m_painted;
    QHash<QString, std::set<int>> m_bands; // joined band -> rows holding it
    int m_row = 1;
    int m_col = 1;
    bool m_bulk = false;
};
