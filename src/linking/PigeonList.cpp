/*
 * Moves one fancier's pigeon list between the pigeons table and a PigeonGrid, and prints it.
 * LoadPigeonList fills the grid and records a digest of the rows it read. UpdateDatabase compares
 * that digest with the stored rows before it replaces anything, so a list changed on another PC or
 * in another window is not overwritten. stores decides which grid rows a save keeps. UnstoredRows,
 * ListFaults and savedRows all apply that same rule, so the warnings, the check and the saved rows
 * agree. PrintPigeonList lays out the rows that have a band in two columns per page.
 */
#include "linking/PigeonList.h"

#include "linking/PigeonGrid.h"
#include "platform/Printer.h"
#include "shell/PigeonLists.h"
#include "shell/PigeonValues.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QCryptographicHash>
#include <QSqlQuery>

namespace
{
const QString kFont = QStringLiteral("Times New Roman");

QString lastChars(const QString& text, int count)
{
    return text.right(count);
}
} // namespace

QStringList FancierHeaderLines(Database& db, int fancierId, QString* error)
{
    // An empty list comes back for fancier 0, a failed query, or an unknown id. The printout then
    // shows three empty header lines, because QStringList::value gives an empty string for a
    // missing line.
    QSqlQuery q;
    if (fancierId == 0 ||
        !db.select(q,
                   QStringLiteral("SELECT name, licence, adress, zip, city, district FROM fanciers "
                                  "WHERE id = ?"),
                   {fancierId}, error) ||
        !q.next())
        return {};
    return {QStringLiteral("Name : ") + NullText(q.value(0), QString()) +
                QStringLiteral("  - Licence : ") + NullText(q.value(1), QString()),
            QStringLiteral("Address : ") + NullText(q.value(2), QString(14, QLatin1Char(' '))),
            QStringLiteral("Zip : ") + NullText(q.value(3), QString(6, QLatin1Char(' '))) +
                QStringLiteral("  - City : ") + NullText(q.value(4), QString(5, QLatin1Char(' '))) +
                QStringLiteral("  - District : ") + NullText(q.value(5), QString())};
}

namespace
{
// Only rows whose delete column is false, in year, country, band order. LoadPigeonList and
// StoredListState both read this one query, so their digests describe the same rows.
const QString kListQuery =
    QStringLiteral("SELECT country, year, band, color, sex, elcode FROM pigeons "
                   "WHERE fancier = ? AND \"delete\" = ? ORDER BY year, country, band");

// What a list looked like, in a few bytes: its rows as read, whatever their order.
class ListDigest
{
public:
    void add(const QSqlQuery& q)
    {
        QStringList fields;
        for (int i = 0; i < 6; ++i)
            fields << (q.value(i).isNull() ? QStringLiteral("\x1d") : q.value(i).toString());
        m_rows << fields.join(QLatin1Char('\x1f'));
    }
    QByteArray result()
    {
        // Sorting makes the digest independent of the order the server returns rows in.
        m_rows.sort();
        return QCryptographicHash::hash(m_rows.join(QLatin1Char('\x1e')).toUtf8(),
                                        QCryptographicHash::Sha1);
    }

private:
    QStringList m_rows;
};
} // namespace

QByteArray StoredListState(Database& db, int fancierId, QString* error)
{
    QSqlQuery q;
    // On failure the digest is empty and error is set; UpdateDatabase checks error for this.
    if (!db.select(q, kListQuery, {fancierId, false}, error))
        return {};
    ListDigest digest;
    while (q.next())
        digest.add(q);
    return digest.result();
}

Status LoadPigeonList(Database& db, int fancierId, PigeonGrid& grid, QByteArray* state)
{
    grid.SetUpPigeonGrid();
    // Read before the list: a server connection gives one query's rows at a time, and the
    // first screen text read would cut the list short.
    const QString female = Translate(db, 68);
    QSqlQuery q;
    QString error;
    if (!db.select(q, kListQuery, {fancierId, false}, &error))
        return Status::failure(error);
    ListDigest digest;
    grid.beginBulk();
    int r = 1;
    while (q.next()) {
        digest.add(q);
        // Row 1 exists from SetUpPigeonGrid, and SetRows(r + 1) adds the one row r that each
        // further pigeon needs.
        if (r > 1)
            grid.SetRows(r + 1);
        grid.setCell(r, PigeonGrid::Number, QString::number(r));
        grid.setCell(r, PigeonGrid::Country, NullText(q.value(0), QString()));
        grid.setCell(r, PigeonGrid::Year, NullText(q.value(1), QString()));
        grid.setCell(
            r, PigeonGrid::Band,
            lastChars(QStringLiteral("00000000000") + NullText(q.value(2), QString()), 10));
        grid.setCell(r, PigeonGrid::Color, NullText(q.value(3), QString()));
        if (q.value(4).toString() == QLatin1String("F"))
            grid.setCell(r, PigeonGrid::Sex, female);
        // A chip as it is compared and sent: in capitals.
        const QString chip = NullText(q.value(5), QString());
        grid.setCell(r, PigeonGrid::ElBand, Chip::IsChip(chip) ? Chip::Normalised(chip) : chip);
        ++r;
    }
    // After n pigeons r is n + 1, and that row becomes the empty, numbered row at the end. With no
    // pigeons, row 1 from the setup stays as the empty row.
    if (r > 1) {
        grid.SetRows(r + 1);
        grid.setCell(r, PigeonGrid::Number, QString::number(r));
    }
    grid.endBulk();
    // The last pigeon is the current row and shows at the top; the empty row follows it.
    grid.SetCurrent(qMax(1, r - 1), PigeonGrid::Country);
    if (state)
        *state = digest.result();
    return Status::success();
}

namespace
{

bool stores(const PigeonGrid& grid, int row, SaveRule rule)
{
    // A save keeps a row only if it is not marked "X", its band is exactly 10 characters, and
    // either it has an 8-character chip or, under KeepUnlinked, no chip at all.
    if (grid.cell(row, PigeonGrid::Del) == QLatin1String("X") ||
        grid.cell(row, PigeonGrid::Band).size() != 10)
        return false;
    // Eight characters go to the list door, which takes a chip and refuses anything else.
    const int elband = int(grid.cell(row, PigeonGrid::ElBand).trimmed().size());
    return elband == 8 || (rule == SaveRule::KeepUnlinked && elband == 0);
}

} // namespace

int UnstoredRows(const PigeonGrid& grid, SaveRule rule)
{
    int dropped = 0;
    for (int i = 1; i < grid.Rows(); ++i) {
        // Counts the rows a save would drop without the user asking for it. Empty rows and rows
        // marked "X" are not counted.
        const bool holdsBand = !grid.cell(i, PigeonGrid::Band).isEmpty() ||
                               !grid.cell(i, PigeonGrid::ElBand).isEmpty();
        if (holdsBand && grid.cell(i, PigeonGrid::Del) != QLatin1String("X") &&
            !stores(grid, i, rule))
            ++dropped;
    }
    return dropped;
}

namespace
{
// The rows a save stores, as the list door takes them.
QList<PigeonLists::Pigeon> savedRows(const PigeonGrid& grid, SaveRule rule)
{
    QList<PigeonLists::Pigeon> rows;
    for (int i = 1; i < grid.Rows(); ++i) {
        if (!stores(grid, i, rule))
            continue;
        const QString sexMark = grid.cell(i, PigeonGrid::Sex);
        // Blank fields get fixed filler text. Any sex mark that is not empty or a single space is
        // stored as "F". The grid row number goes with each row as its label.
        rows << PigeonLists::Pigeon{
            NullText(grid.cell(i, PigeonGrid::Country), QStringLiteral("  ")),
            NullText(grid.cell(i, PigeonGrid::Year), QStringLiteral("00")),
            lastChars(QStringLiteral("0000000000") +
                          NullText(grid.cell(i, PigeonGrid::Band), QStringLiteral("0000000000")),
                      10),
            sexMark.isEmpty() || sexMark == QLatin1String(" ") ? QStringLiteral(" ")
                                                               : QStringLiteral("F"),
            grid.cell(i, PigeonGrid::ElBand),
            {{QStringLiteral("color"),
              NullText(grid.cell(i, PigeonGrid::Color), QStringLiteral("    "))}},
            QStringLiteral("row %1").arg(i)};
    }
    return rows;
}
} // namespace

QStringList ListFaults(Database& db, int fancierId, const PigeonGrid& grid, SaveRule rule)
{
    QList<PigeonLists::Pigeon> rows = savedRows(grid, rule);
    // Nothing is written here; the result is only the lines of the check PigeonLists makes of the
    // rows a save would store.
    return PigeonLists::Lines(
        PigeonLists::Check(db, PigeonLists::Table::Plomar(), fancierId, &rows));
}

Status UpdateDatabase(Database& db, int fancierId, const PigeonGrid& grid, SaveRule rule,
                      const QByteArray& loadedState, bool* changedElsewhere)
{
    if (changedElsewhere)
        *changedElsewhere = false;
    const QList<PigeonLists::Pigeon> rows = savedRows(grid, rule);
    const PigeonLists::Table& t = PigeonLists::Table::Plomar();
    // Each step runs only while the steps before it succeeded. The first failed Status is what the
    // transaction gets back.
    return db.inTransaction([&]() -> Status {
        // The fancier's list is this save's until it ends: a save of it on another PC waits.
        Status step = PigeonLists::Lock(db, t, fancierId);
        // An empty loadedState skips the comparison, and a save then replaces whatever is stored.
        if (step && !loadedState.isEmpty()) {
            QString error;
            const QByteArray now = StoredListState(db, fancierId, &error);
            if (!error.isEmpty())
                return Status::failure(error);
            if (now != loadedState) {
                if (changedElsewhere)
                    *changedElsewhere = true;
                return Status::failure(QStringLiteral(
                    "The stored list of this fancier was changed elsewhere (on another PC "
                    "or in another window) after it was loaded here; nothing was saved."));
            }
        }
        // The rows being replaced, set aside on the server for the table backup (a table of
        // this connection's own, emptied at every save).
        if (step)
            step = db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS replacedpigeons AS "
                                          "SELECT * FROM pigeons WHERE 1 = 0"));
        if (step)
            step = db.exec(QStringLiteral("DELETE FROM replacedpigeons"));
        // Every row of the fancier is set aside here, including rows whose delete column is true,
        // because this query has no delete filter.
        if (step)
            step =
                db.exec(QStringLiteral(
                            "INSERT INTO replacedpigeons SELECT * FROM pigeons WHERE fancier = ?"),
                        {fancierId});
        if (step)
            step = PigeonLists::ReplaceWithin(db, t, fancierId, rows);
        // Last, and so held only for a moment: backup gets the replaced rows of this save and
        // nothing else. Saves on other PCs take turns here, the last one's rows stay.
        if (step && db.dialect().locksRows())
            step = db.exec(QStringLiteral("LOCK TABLE backup IN SHARE ROW EXCLUSIVE MODE"));
        if (step)
            step = db.exec(QStringLiteral("DELETE FROM backup"));
        if (step)
            step = db.exec(QStringLiteral("INSERT INTO backup SELECT * FROM replacedpigeons"));
        return step;
    });
}

namespace
{

struct ListLayout {
    Printer& printer;
    const QStringList& header;
    double y = 5;

    void printHeader()
    {
        // Each page starts 5 down. The title is followed by the three header lines at gaps of 8, 6
        // and 6, then one column heading row for each of the two halves of the page.
        y = 5;
        printer.PrintAt(2, y, Translate(66) + QStringLiteral(" - ") + Translate(62), false, true,
                        false, 20, kFont, 0, 0);
        for (int line = 0; line < 3; ++line) {
            y += line == 0 ? 8 : 6;
            printer.PrintAt(2, y, header.value(line), false, true, false, 15, kFont, 0, 0);
        }
        y += 6;
        // The page holds two lists side by side: the left one starts at 0 and the right one at
        // 100.
        for (const double offset : {0.0, 100.0}) {
            printer.PrintAt(offset + 2, y, QStringLiteral(" #"), false, false, false, 10, kFont, 0,
                            0);
            printer.PrintAt(offset + 10, y, Translate(37), false, false, false, 10, kFont, 0, 0);
            printer.PrintAt(offset + 50, y, Translate(38), false, false, false, 10, kFont, 0, 0);
            printer.PrintAt(offset + 60, y, Translate(39), false, false, false, 10, kFont, 0, 0);
        }
        y += 5;
    }

    void printPageNumber(int page)
    {
        printer.PrintAt(printer.pageWidth() - 2, printer.pageHeight() - 6, QString::number(page),
                        false, true, false, 8, kFont, 1, 0);
    }
};

} // namespace

void PrintPigeonList(Printer& printer, const QStringList& headerLines, const PigeonGrid& grid)
{
    QList<int> rows;
    for (int i = 1; i < grid.Rows(); ++i) {
        if (!grid.cell(i, PigeonGrid::Band).isEmpty())
            rows << i;
    }
    ListLayout page{printer, headerLines};
    int pageNumber = 1;
    page.printHeader();
    for (int n = 1; n <= rows.size(); ++n) {
        const int i = rows.at(n - 1);
        // Odd numbers go on the left and even numbers on the right; y moves down after each even
        // one. Example: pigeons 1 and 2 share one line, then y grows by 5.
        const double offset = n % 2 == 1 ? 0 : 100;
        printer.PrintAt(offset + 2, page.y, QString::number(n), false, false, false, 10, kFont, 0,
                        0);
        printer.PrintAt(offset + 10, page.y,
                        NullText(grid.cell(i, PigeonGrid::Country) + QLatin1Char('-') +
                                     grid.cell(i, PigeonGrid::Year) + QLatin1Char('-') +
                                     grid.cell(i, PigeonGrid::Band),
                                 QStringLiteral(" ")),
                        false, false, false, 10, kFont, 0, 0);
        printer.PrintAt(offset + 60, page.y,
                        NullText(grid.cell(i, PigeonGrid::ElBand), QStringLiteral(" ")), false,
                        false, false, 10, kFont, 0, 0);
        printer.PrintAt(offset + 50, page.y,
                        NullText(grid.cell(i, PigeonGrid::Sex), QStringLiteral(" ")), false, false,
                        false, 10, kFont, 0, 0);
        if (n % 2 == 0)
            page.y += 5;
        // y only changes after an even number, so a pair is never split across pages. No new page
        // is started after the last row.
        if (page.y > printer.pageHeight() - 10 && n < rows.size()) {
            page.printPageNumber(pageNumber++);
            printer.NewPage();
            page.printHeader();
        }
    }
    printer.EndDoc();
}
