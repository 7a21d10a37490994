/*
 * Builds four push buttons under the pigeon grid and routes each click, by its index, to
 * Command3_Click. One and Continuous run the linking functions between the window's beginWork and
 * endWork calls. They get a request that carries the window's port, a live cancel test and the
 * read limit. Delete removes the current grid row after the user confirms it. The object is also
 * the AntennaView that linking calls back, and it passes each of those calls on to the window.
 */
#include "korvane/ui/AntennaButtons.h"

#include "platform/MessageBox.h"
#include "transfer/ui/TransferWindow.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

// The window is the QObject parent, so this object is destroyed together with the window.
AntennaButtons::AntennaButtons(TransferWindow& window) : QObject(&window), m_window(window)
{
    const char* const captions[4] = {"One", "Continious", "Auto", "Delete"};
    const int texts[4] = {24, 10, 2, 12};
    QList<QPushButton*> buttons;
    // The index i is also the Button value, so the captions, the texts and the enum must keep the
    // same order: One, Continuous, Auto, Delete.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QLatin1String(captions[i]));
        b->setObjectName(QStringLiteral("Command3_%1").arg(i));
        // The form's text replaces the literal caption that the button was built with.
        b->setText(window.form().text(texts[i]));
        connect(b, &QPushButton::clicked, this, [this, i] { Command3_Click(Button(i)); });
        m_command3[size_t(i)] = b;
    }
    // On the screen: One, Continuous, Delete, and Auto last; Auto does nothing, so it is
    // never enabled.
    window.addPigeonButtons({m_command3[0], m_command3[1], m_command3[3]}, m_command3[2]);
    m_command3[2]->setToolTip(QStringLiteral("Not available"));
}

AntennaRequest AntennaButtons::request() const
{
    AntennaRequest r;
    r.port = m_window.port();
    // The cancel test reads CancelRequested on every call, so a cancel that arrives while linking
    // runs is seen. It captures this, so the request must not outlive this object.
    r.cancelled = [this] { return m_window.CancelRequested; };
    // This is 1000 ms unless setReadLimit changed it.
    r.limitMs = m_limitMs;
    return r;
}

void AntennaButtons::Command3_Click(Button button)
{
    // A click that arrives while the window is busy is dropped, so one action never starts inside
    // another.
    if (m_window.busy())
        return;
    PigeonModel& pigeons = m_window.pigeons();
    switch (button) {
    case Button::One: {
        const QModelIndex at = m_window.pigeonGrid()->currentIndex();
        m_window.beginWork();
        // Passes -1 as the row when the grid has no current cell.
        LinkOne(m_window.form(), pigeons, at.isValid() ? at.row() : -1, request(), *this);
        m_window.endWork();
        break;
    }
    case Button::Continuous:
        // Without a selected fancier nothing runs, and the early return also skips putting focus
        // back on the grid.
        if (m_window.form().SelectedFancierId == 0)
            return;
        m_window.beginWork();
        LinkContinuously(m_window.form(), pigeons, request(), *this);
        m_window.endWork();
        break;
    case Button::Delete:
        deletePigeon();
        break;
    case Button::Auto:
        break; // it has no effect, and stays disabled
    }
    // Focus goes back to the grid after One, Continuous, Delete and Auto, but not after the early
    // returns above.
    m_window.pigeonGrid()->setFocus();
}

void AntennaButtons::deletePigeon()
{
    PigeonModel& pigeons = m_window.pigeons();
    QTableView* grid = m_window.pigeonGrid();
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : -1;
    // Both a missing current cell (-1) and a row past the model's pigeon count get the warning.
    if (row < 0 || row >= pigeons.pigeons()) {
        MsgBox(m_window.form().text(41), MsgButtons::Ok, MsgIcon::Warning,
               QStringLiteral("Valdor"));
        return;
    }
    // Builds the label the user sees. For example, country BE, year 24 and band 123 give
    // "BE-24-123".
    const QString pigeon = pigeons.cell(row, PigeonModel::Country).trimmed() + QLatin1Char('-') +
                           pigeons.cell(row, PigeonModel::Year).trimmed() + QLatin1Char('-') +
                           pigeons.cell(row, PigeonModel::Band).trimmed();
    // row + 1 shows the row counted from one.
    if (!AskYesNo(QStringLiteral("Delete the pigeon %1 (row %2)?").arg(pigeon).arg(row + 1),
                  QStringLiteral("Valdor")))
        return;
    // After a delete, the row above is selected. For example, deleting row 3 selects row 2, and
    // deleting row 0 selects the new row 0.
    if (pigeons.removeRows(row, 1)) {
        // The row above, or the new first row.
        if (pigeons.pigeons() > 0)
            ShowPigeonRow(row > 0 ? row - 1 : 0);
        SetStatus(QStringLiteral("Pigeon %1 deleted.").arg(pigeon));
    }
    // The count is refreshed even when removeRows failed.
    ShowLinkedCount();
}

void AntennaButtons::ShowAntennaLabel(bool shown)
{
    m_window.antennaLabel()->setVisible(shown);
}

void AntennaButtons::ShowPigeonRow(int row)
{
    QTableView* grid = m_window.pigeonGrid();
    // Keeps the column the user was in, or uses Country when there is no current cell.
    const int column =
        grid->currentIndex().isValid() ? grid->currentIndex().column() : PigeonModel::Country;
    const QModelIndex at = grid->model()->index(row, column);
    // ClearAndSelect replaces any earlier selection with this single cell.
    grid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    grid->scrollTo(at);
}

void AntennaButtons::SetStatus(const QString& text)
{
    m_window.showStatus(text);
}

void AntennaButtons::ShowLinkedCount()
{
    m_window.showLinkedCount();
}
