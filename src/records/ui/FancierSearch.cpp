/*
 * Lets the user pick a fancier by typing into a search box while a grid of matches follows every
 * keystroke. Key presses in the box are caught by eventFilter, checked against the mode's key
 * mask, and passed to RunQuery, which rebuilds the grid from SearchFanciers with the text as it
 * will be once the key lands. Select, a double-click or Enter on Select stores the id of the
 * current grid row in m_chosen. Exit, Escape and closing the frame all run through
 * cmdAction_Click(0), which leaves m_chosen empty. Choose runs the dialog modally and returns that
 * choice.
 */
#include "records/ui/FancierSearch.h"

#include "records/Fanciers.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"
#include "shell/ui/KeyMask.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
// The grid's columns in the order of the query, headed by the texts of the record window;
// the district (6) is not shown.
const int kHeadings[] = {7, 8, 9, 10, 11, 16, 12, 13, 14, 15};
// RunQuery hides this column again after every new query.
const int kDistrictColumn = 6;
} // namespace

FancierSearch::FancierSearch(Database& db, Mode mode, QWidget* parent)
    : QDialog(parent), m_db(db), m_mode(mode)
{
    setObjectName(QStringLiteral("frmzoekliefhebber"));
    setWindowTitle(Translate(98));
    // Label 0 heads the search box and label 1 heads the grid.
    for (int i = 0; i < 2; ++i) {
        m_label[i] = new QLabel(this);
        m_label[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
    }
    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->installEventFilter(this);
    m_model = new QSqlQueryModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->setMinimumSize(720, 300);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Button 0 is Exit and button 1 is Select, the index that cmdAction_Click acts on.
    for (int i = 0; i < 2; ++i) {
        m_buttons[i] = new QPushButton(this);
        m_buttons[i]->setObjectName(QStringLiteral("cmdAction_%1").arg(i));
        m_buttons[i]->setAutoDefault(false);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { cmdAction_Click(i); });
        buttons->addWidget(m_buttons[i]);
    }
    // A double-click acts as Select on the row it hit, because the view has already made that row
    // current.
    connect(m_grid, &QTableView::doubleClicked, this, [this] { cmdAction_Click(1); });
    // Enter in the search box moves to Select; a second Enter presses it.
    m_buttons[1]->setAutoDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label[0]);
    layout->addWidget(m_text1);
    layout->addWidget(m_label[1]);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    Form_Load();
}

void FancierSearch::Form_Load()
{
    // Mode Licence (0) takes the default branch, and each mode gets its own label text and key
    // mask for eventFilter.
    switch (int(m_mode)) {
    case 1:
        m_label[0]->setText(Translate(32));
        m_mask = QStringLiteral("   ");
        break;
    case 2:
        m_label[0]->setText(Translate(33));
        m_mask = QStringLiteral("/N ");
        break;
    default:
        m_label[0]->setText(Translate(31));
        m_mask = QStringLiteral("/N ");
        break;
    }
    m_label[1]->setText(Translate(34));
    m_buttons[0]->setText(Translate(6));
    m_buttons[1]->setText(Translate(30));
    m_text1->clear();
    // The first query runs with the empty box, before any key has been typed.
    RunQuery(0);
}

// The grid follows the text as it will be once the key has gone in at its end.
void FancierSearch::RunQuery(ushort keyCode)
{
    QString s = m_text1->text();
    // The query runs before the key reaches the box, so the key is added to the text by hand. Only
    // codes above 31 are characters. For example, "12" followed by '3' searches "123", and a
    // backspace (8) on "123" searches "12". Other control keys leave the text as it is.
    if (keyCode > 31)
        s += QChar(keyCode);
    if (keyCode == 8 && !s.isEmpty())
        s.chop(1);
    m_model->setQuery(SearchFanciers(m_db, int(m_mode), s));
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_model->setHeaderData(column, Qt::Horizontal, Translate(kHeadings[column]));
    m_grid->setColumnHidden(kDistrictColumn, true);
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
}

bool FancierSearch::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the search box are handled here; everything else goes on to QDialog.
    if (watched != m_text1 || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    ushort key = KeyCodeOf(static_cast<QKeyEvent*>(event));
    const ushort typed = key;
    if (key == 13)
        m_buttons[1]->setFocus();
    else if (key > 31 && !CheckMask(m_text1->text(), m_mask, key, 0))
        key = 0;
    RunQuery(key);
    if (typed == 13 || (typed > 31 && key == 0))
        return true; // Enter and refused keys do not reach the box
    // When the mask check changed the character, the changed one is inserted by hand and the
    // original event is consumed.
    if (typed > 31 && key != typed) {
        m_text1->insert(QString(QChar(key)));
        return true;
    }
    return false;
}

void FancierSearch::cmdAction_Click(int index)
{
    // Cleared first, so Exit or Select on an empty grid always leaves no choice.
    m_chosen.reset();
    if (index == 1 && m_model->rowCount() > 0) {
        const QModelIndex current = m_grid->currentIndex();
        // With no current cell, the first row is taken.
        const int row = current.isValid() ? current.row() : 0;
        // The id is read by field name from the query's row.
        m_chosen = m_model->record(row).value(QStringLiteral("id")).toInt();
        done(QDialog::Accepted);
        return;
    }
    done(QDialog::Rejected);
}

void FancierSearch::reject()
{
    // cmdAction_Click ends in done(), not reject(), so this does not call itself again.
    cmdAction_Click(0); // closed by Esc or its frame: as Exit
}

std::optional<int> FancierSearch::Choose(Database& db, Mode mode, QWidget* parent)
{
    // The dialog lives only on the stack; the choice is read after exec returns, while it still
    // exists.
    FancierSearch search(db, mode, parent);
    search.exec();
    return search.chosen();
}
