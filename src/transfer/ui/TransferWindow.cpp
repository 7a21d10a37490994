/*
 * Builds and runs the transfer dialog: framed groups for the fancier, the badges, the pigeons and
 * the combines, a row of clock buttons with a progress bar, and a status line. The window keeps no
 * records itself. m_form holds the selected fancier and the caption texts, and the pigeon, badge
 * and combine models are built on it, so showCurrent must run after anything that moves the
 * selection to bring the boxes, the id, the linked count and the pigeon grid back in step.
 * beginWork and endWork set m_busy and switch the controls off and on around clock work; meanwhile
 * Esc, and a close request, only raise CancelRequested.
 */
#include "transfer/ui/TransferWindow.h"

#include "platform/MessageBox.h"
#include "records/ui/TextPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
const QString kTitle = QStringLiteral("Valdor");

// Makes a single-selection table whose rows are a little taller than the font, and installs the
// parent as its event filter. Every call here passes this window, so eventFilter sees the Delete
// key pressed in each grid.
QTableView* grid(QWidget* parent, const QString& name, QAbstractItemModel* model)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    view->installEventFilter(parent);
    return view;
}

// Auto-default is off so that Enter pressed in a box or a grid does not press whichever button
// last had focus.
QPushButton* button(QWidget* parent, const QString& name, const char* design)
{
    auto* b = new QPushButton(QLatin1String(design), parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
} // namespace

// The pigeon, badge and combine models are each handed m_form, so they read and store through the
// same form the buttons drive.
TransferWindow::TransferWindow(Database& db, const TransferNames& names, TransferForm::TextOf text,
                               QWidget* parent, int port)
    : QDialog(parent), m_form(db, names, std::move(text)), m_pigeons(m_form), m_badges(m_form),
      m_combines(m_form), m_port(port)
{
    // names.korvane picks the object name here and also decides below whether the fancier boxes
    // are editable and which fancier buttons show.
    setObjectName(names.korvane ? QStringLiteral("frminvoer") : QStringLiteral("frmkorvane"));
    const char* const frames[4] = {"Fancier Data", "Badge Data", "Pigeon Data", "Combine Data"};
    for (int i = 0; i < 4; ++i) {
        m_frames[i] = new QGroupBox(QLatin1String(frames[i]), this);
        m_frames[i]->setObjectName(QStringLiteral("Frame1_%1").arg(i));
    }

    // Fancier data: the four boxes with their labels, the id, the linked count, the buttons.
    auto* fancier = new QGridLayout(m_frames[0]);
    // labelOf maps the four boxes to label slots 0, 1, 2 and 4: box 3 (licence) gets label slot 4.
    // Slot 3 is left null, and slots 5 and 6 are made next.
    const int labelOf[4] = {0, 1, 2, 4};
    const char* const labels[4] = {"Name", "Adress", "City", "Licence"};
    for (int i = 0; i < 4; ++i) {
        m_fancierLabels[size_t(labelOf[i])] = new QLabel(QLatin1String(labels[i]), m_frames[0]);
        m_fancierLabels[size_t(labelOf[i])]->setObjectName(
            QStringLiteral("Label1_%1").arg(labelOf[i]));
        m_fancierBoxes[size_t(i)] = new QLineEdit(m_frames[0]);
        m_fancierBoxes[size_t(i)]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        // PLOMAR changes its fanciers in the fancier window only: here they are shown.
        m_fancierBoxes[size_t(i)]->setReadOnly(!names.korvane);
        fancier->addWidget(m_fancierLabels[size_t(labelOf[i])], i, 0);
        fancier->addWidget(m_fancierBoxes[size_t(i)], i, 1, 1, 3);
    }
    // Slot 5 (the fancier id) sits in column 0 of grid row 4, and slot 6 (the linked count) spans
    // columns 1 to 3 beside it, below the four box rows 0 to 3.
    for (int i : {5, 6}) {
        m_fancierLabels[size_t(i)] = new QLabel(m_frames[0]);
        m_fancierLabels[size_t(i)]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        fancier->addWidget(m_fancierLabels[size_t(i)], 4, i == 5 ? 0 : 1, 1, i == 5 ? 1 : 3);
    }
    // No label is created for slot 3, so any loop over the label slots goes through labelOf or
    // skips index 3.
    m_fancierLabels[3] = nullptr;
    const char* const fancierButtons[7] = {"Previous", "Next",   "New",   "Save",
                                           "Exit",     "Search", "Delete"};
    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < 7; ++i) {
        m_fancierButtons[size_t(i)] =
            button(m_frames[0], QStringLiteral("Command1_%1").arg(i), fancierButtons[i]);
        // Index i becomes FancierButton(i), so the order of the captions above is the order
        // Command1_Click switches on.
        connect(m_fancierButtons[size_t(i)], &QPushButton::clicked, this,
                [this, i] { Command1_Click(FancierButton(i)); });
        buttons->addWidget(m_fancierButtons[size_t(i)]);
        // PLOMAR edits its fanciers in the fancier window: here it browses and searches.
        m_fancierButtons[size_t(i)]->setVisible(names.korvane || i == 0 || i == 1 || i == 5);
    }
    fancier->addLayout(buttons, 5, 0, 1, 4);

    m_badgeGrid = grid(this, QStringLiteral("DBGrid1_0"), &m_badges);
    (new QVBoxLayout(m_frames[1]))->addWidget(m_badgeGrid);

    m_pigeonGrid = grid(this, QStringLiteral("DBGrid2"), &m_pigeons);
    // The owner column is hidden, and every other column stretches except band and chip, which
    // size to their content.
    m_pigeonGrid->setColumnHidden(PigeonModel::Owner, true);
    m_pigeonGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A band and a chip are shown whole.
    m_pigeonGrid->horizontalHeader()->setSectionResizeMode(PigeonModel::Band,
                                                           QHeaderView::ResizeToContents);
    m_pigeonGrid->horizontalHeader()->setSectionResizeMode(PigeonModel::ElBand,
                                                           QHeaderView::ResizeToContents);
    // Room for every column: country, year, a whole band and chip, the sex.
    m_pigeonGrid->setMinimumWidth(m_pigeonGrid->fontMetrics().horizontalAdvance(
                                      QStringLiteral("BE 26 0004321001 0A0B0C0D F")) +
                                  160);
    auto* pigeonLayout = new QVBoxLayout(m_frames[2]);
    // Kept so that addPigeonButtons can insert its row between the grid and the antenna label.
    m_pigeonLayout = pigeonLayout;
    pigeonLayout->addWidget(m_pigeonGrid);
    m_antennaLabel = new QLabel(QStringLiteral("Hold pigeon in Antenna"), m_frames[2]);
    m_antennaLabel->setObjectName(QStringLiteral("Label3"));
    m_antennaLabel->hide();
    pigeonLayout->addWidget(m_antennaLabel);
    // Leaving the band cell of a pigeon being entered completes its band; leaving his row
    // without a band drops him (he was never stored). Cells passed through stay as stored.
    connect(m_pigeonGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // The first current cell has no previous one, so there is nothing to leave.
                if (!previous.isValid())
                    return;
                // LeaveCell runs on every move, even within a row; LeaveRow only when the row
                // changes. Moving from row 3 to row 4 calls LeaveCell(3, col) now and LeaveRow(3)
                // once control returns to the event loop.
                m_pigeons.LeaveCell(previous.row(), previous.column());
                if (current.row() != previous.row()) {
                    // The row is copied because the queued call runs after this handler has
                    // returned, when previous is no longer available.
                    const int row = previous.row();
                    // Not while the view is moving its cursor.
                    QMetaObject::invokeMethod(
                        this, [this, row] { m_pigeons.LeaveRow(row); }, Qt::QueuedConnection);
                }
            });
    // The linked count follows what is typed and deleted.
    connect(&m_pigeons, &QAbstractItemModel::dataChanged, this,
            [this] { m_fancierLabels[6]->setText(m_form.LinkedCountText()); });
    // A failure and a refusal both end in a warning; only a failure adds that the grid shows the
    // stored pigeons.
    connect(&m_pigeons, &PigeonModel::failed, this, [this](const QString& why) {
        warn(QStringLiteral("The change was not stored; the grid shows the stored pigeons.\n\n") +
             why);
    });
    connect(&m_pigeons, &PigeonModel::refused, this, [this](const QString& why) { warn(why); });
    connect(&m_badges, &BadgeModel::failed, this, [this](const QString& why) {
        warn(QStringLiteral("The badge was not stored.\n\n") + why);
    });

    // Combines are not edited in the grid: they are added and deleted through the three buttons
    // below it.
    m_combineGrid = grid(this, QStringLiteral("DBGrid1_1"), &m_combines);
    m_combineGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_members = new QListWidget(m_frames[3]);
    m_members->setObjectName(QStringLiteral("List1"));
    m_sendCombine = new QCheckBox(QStringLiteral("Combine"), m_frames[3]);
    m_sendCombine->setObjectName(QStringLiteral("Check1"));
    auto* combine = new QGridLayout(m_frames[3]);
    combine->addWidget(m_combineGrid, 0, 0, 1, 3);
    combine->addWidget(m_members, 1, 0, 1, 3);
    combine->addWidget(m_sendCombine, 2, 0, 1, 3);
    const char* const combineButtons[3] = {"Add Combine", "Add Fancier", "Delete Combine"};
    for (int i = 0; i < 3; ++i) {
        m_combineButtons[size_t(i)] =
            button(m_frames[3], QStringLiteral("Command4_%1").arg(i), combineButtons[i]);
        connect(m_combineButtons[size_t(i)], &QPushButton::clicked, this,
                [this, i] { Command4_Click(CombineButton(i)); });
        combine->addWidget(m_combineButtons[size_t(i)], 3, i);
    }
    // Members are refreshed on a click as well as on a change of the current row, so clicking the
    // row already current refreshes a list that ShowCombineMembers left standing.
    connect(m_combineGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ShowCombineMembers(); });
    connect(m_combineGrid, &QTableView::clicked, this, [this] { ShowCombineMembers(); });

    auto* transfer = new QHBoxLayout;
    const char* const transferButtons[4] = {"From Clock To PC", "From PC To Clock", "Cancel",
                                            "Exit"};
    // Index i becomes ClockButton(i); index 2 is Cancel, which Enable/DisableControls switch on
    // their own.
    for (int i = 0; i < 4; ++i) {
        m_clockButtons[size_t(i)] =
            button(this, QStringLiteral("Command2_%1").arg(i), transferButtons[i]);
        connect(m_clockButtons[size_t(i)], &QPushButton::clicked, this,
                [this, i] { Command2_Click(ClockButton(i)); });
        transfer->addWidget(m_clockButtons[size_t(i)]);
    }
    // Exit shows only when names.korvane is false.
    m_clockButtons[3]->setVisible(!names.korvane);
    m_checkVerify = new QCheckBox(QStringLiteral("Check the clock's list afterwards"), this);
    m_checkVerify->setObjectName(QStringLiteral("CheckVerify"));
    m_checkVerify->setToolTip(
        QStringLiteral("After From PC To Clock, the clock's list is read back and compared, "
                       "pigeon by pigeon, with what was sent."));
    transfer->addWidget(m_checkVerify);
    m_pbar = new QProgressBar(this);
    m_pbar->setObjectName(QStringLiteral("Pbar"));
    // Percent values run from 0 to 100.
    m_pbar->setRange(0, 100);
    m_pbar->hide();
    transfer->addWidget(m_pbar, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelStatus"));
    // Polls refreshStatus every 500 ms for as long as the window lives.
    auto* ticker = new QTimer(this);
    connect(ticker, &QTimer::timeout, this, &TransferWindow::refreshStatus);
    ticker->start(500);

    // Fancier and pigeons make up the left column and badges and combines the right. Row 1 takes
    // the spare height, and the left column gets three fifths of the width.
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_frames[0], 0, 0);
    layout->addWidget(m_frames[2], 1, 0);
    layout->addWidget(m_frames[1], 0, 1);
    layout->addWidget(m_frames[3], 1, 1);
    layout->addLayout(transfer, 2, 0, 1, 2);
    layout->addWidget(m_status, 3, 0, 1, 2);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);

    // Text prompts go through m_askText, set here to TextPrompt::Ask on this window; askText only
    // forwards to it.
    m_askText = [this](const QString& title) { return TextPrompt::Ask(this, title); };
    // Runs last because it fills widgets that are all created above.
    Form_Load();
}

// Clears the cancel flag and the boxes, sets the captions, then loads badges, combines and the
// fancier list before showing the current fancier. Controls are enabled on both paths, so the
// window stays usable even when a load fails.
void TransferWindow::Form_Load()
{
    CancelRequested = false;
    for (QLineEdit* box : m_fancierBoxes)
        box->clear();
    TranslateCaptions();
    QString error;
    // The || chain stops at the first load that fails, so error holds that one message and the
    // later lists are not read.
    if (!m_badges.Load(&error) || !m_combines.Load(&error) || !m_form.LoadFancierList(0, &error)) {
        warn(QStringLiteral("The window could not read everything it shows:\n\n") + error);
        // Pigeon id 0 is the "no fancier" id (see showCurrent), so the grid is emptied and then
        // hidden.
        m_pigeons.Load(0);
        m_pigeonGrid->hide();
        EnableControls();
        return;
    }
    showCurrent();
    EnableControls();
}

void TransferWindow::TranslateCaptions()
{
    const TransferNames& n = m_form.names();
    // The title takes text 5 only when names.korvane is set; otherwise it stays fixed.
    setWindowTitle(n.korvane ? QStringLiteral("Valdor - ") + m_form.text(5)
                             : QStringLiteral("Valdor - Club Administrator"));
    for (int i = 0; i < 4; ++i)
        m_frames[size_t(i)]->setTitle(m_form.text(n.frames[size_t(i)]));
    m_sendCombine->setText(m_form.text(n.check));
    for (int i = 0; i < 7; ++i)
        m_fancierButtons[size_t(i)]->setText(m_form.text(n.fancierButtons[size_t(i)]));
    for (int i = 0; i < 4; ++i) {
        // A transfer button whose text index is 0 or less keeps the caption it was built with.
        if (n.transferButtons[size_t(i)] > 0)
            m_clockButtons[size_t(i)]->setText(m_form.text(n.transferButtons[size_t(i)]));
    }
    for (int i = 0; i < 3; ++i)
        m_combineButtons[size_t(i)]->setText(m_form.text(n.combineButtons[size_t(i)]));
    // Same slot mapping as the constructor: caption i goes to label slot labelOf[i], never to the
    // null slot 3.
    const int labelOf[4] = {0, 1, 2, 4};
    for (int i = 0; i < 4; ++i)
        m_fancierLabels[size_t(labelOf[i])]->setText(m_form.text(n.fieldLabels[size_t(i)]));
    m_antennaLabel->setText(m_form.text(n.antennaLabel));
    m_checkVerify->setText(m_form.text(n.verifyCheck));
}

void TransferWindow::warn(const QString& text)
{
    MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, kTitle);
}

// The boxes and m_shownFields receive the same trimmed text, so mayDropFancierEdit reads "edited"
// only after the user types.
void TransferWindow::showCurrent(bool loadPigeons)
{
    // While busy the status is left alone, so a running transfer's message is not wiped.
    if (!m_busy)
        SetStatus(QString()); // what was said of the last fancier is not said of this one
    const FancierFields f = m_form.FillFancierFields();
    const QString shown[4] = {f.name, f.address, f.town, f.licence};
    for (int i = 0; i < 4; ++i) {
        m_fancierBoxes[size_t(i)]->setText(shown[i].trimmed());
        m_shownFields[size_t(i)] = shown[i].trimmed();
    }
    enableMoves();
    m_fancierLabels[5]->setText(
        m_form.SelectedFancierId == 0 ? QString() : QString::number(m_form.SelectedFancierId));
    // With loadPigeons false, only the boxes, the moves, the id and the count are refreshed, and
    // the grid keeps its rows.
    if (loadPigeons) {
        QString error;
        if (!m_pigeons.Load(m_form.SelectedFancierId, &error))
            warn(QStringLiteral("The pigeons of this fancier cannot be read:\n\n") + error);
        // A short band is completed from this fancier's last band, never another fancier's.
        const int last = m_pigeons.pigeons() - 1;
        const QString band =
            last >= 0 ? m_pigeons.cell(last, PigeonModel::Band).trimmed() : QString();
        // EntryBand becomes the last band, or twenty zeros when there is none, and is left
        // untouched when no fancier is selected. A last band "0004321001" gives EntryBand
        // "0004321001".
        if (m_form.SelectedFancierId != 0)
            m_form.EntryBand = band.isEmpty() ? QString(20, QLatin1Char('0')) : band;
        // With no fancier selected there is no owner for new pigeons, so the grid is hidden.
        m_pigeonGrid->setVisible(m_form.SelectedFancierId != 0);
    }
    m_fancierLabels[6]->setText(m_form.SelectedFancierId == 0 ? QString()
                                                              : m_form.LinkedCountText());
}

// Previous is disabled only at the first fancier and Next only at the last. With id 0, both are
// enabled exactly when the list has fanciers.
void TransferWindow::enableMoves()
{
    // Each is disabled at its own end of the list only; with no fancier shown (after New,
    // after the last was deleted) both lead back into the list when it has fanciers.
    const bool none = m_form.SelectedFancierId == 0;
    m_fancierButtons[0]->setEnabled(none ? m_form.hasFanciers() : !m_form.atFirst());
    m_fancierButtons[1]->setEnabled(none ? m_form.hasFanciers() : !m_form.atLast());
}

// Enables everything, then lets enableMoves disable Previous or Next at the ends of the list; the
// order matters, or the blanket enable would undo it.
void TransferWindow::EnableControls()
{
    for (QLineEdit* box : m_fancierBoxes)
        box->setEnabled(true);
    for (QPushButton* b : m_fancierButtons)
        b->setEnabled(true);
    enableMoves();
    for (QPushButton* b : m_clockButtons)
        b->setEnabled(true);
    for (QPushButton* b : m_pigeonButtons)
        b->setEnabled(true);
    for (QPushButton* b : m_combineButtons)
        b->setEnabled(true);
    m_sendCombine->setEnabled(true);
    // With nothing running there is nothing to cancel.
    m_clockButtons[2]->setEnabled(false);
    // Restores typing into the pigeon grid, which DisableControls turned off.
    m_pigeonGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    m_fancierBoxes[0]->setFocus();
    m_pbar->hide();
    m_badgeGrid->setEnabled(true);
    m_combineGrid->setEnabled(true);
    m_pigeonGrid->setEnabled(true);
}

// Cancel is disabled along with the other clock buttons in the loop, then enabled, shown and
// focused last, so it is the one control left to press.
void TransferWindow::DisableControls()
{
    for (QLineEdit* box : m_fancierBoxes)
        box->setEnabled(false);
    for (QPushButton* b : m_fancierButtons)
        b->setEnabled(false);
    for (QPushButton* b : m_clockButtons)
        b->setEnabled(false);
    for (QPushButton* b : m_pigeonButtons)
        b->setEnabled(false);
    // Nor are the combines changed meanwhile.
    for (QPushButton* b : m_combineButtons)
        b->setEnabled(false);
    m_sendCombine->setEnabled(false);
    // The list a conversation works on is not typed in meanwhile.
    m_pigeonGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_clockButtons[2]->setEnabled(true);
    m_clockButtons[2]->show();
    m_clockButtons[2]->setFocus();
}

// The given buttons are reparented into the pigeon frame and added to m_pigeonButtons, so
// Enable/DisableControls switch them too. The inert button is disabled and left out of that list,
// so it stays disabled.
void TransferWindow::addPigeonButtons(const QList<QPushButton*>& buttons, QPushButton* inert)
{
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons) {
        b->setParent(m_frames[2]);
        b->setAutoDefault(false);
        row->addWidget(b);
        m_pigeonButtons << b;
    }
    if (inert) {
        inert->setParent(m_frames[2]);
        inert->setEnabled(false);
        row->addWidget(inert);
    }
    // Under the grid, above "Hold pigeon in Antenna".
    m_pigeonLayout->insertLayout(1, row);
}

// CancelRequested is cleared first, so an Esc pressed while idle does not stop the new work.
void TransferWindow::beginWork()
{
    CancelRequested = false;
    m_busy = true;
    DisableControls();
}

// m_busy is cleared before refreshStatus, so the final status is shown, and before EnableControls.
void TransferWindow::endWork()
{
    m_busy = false;
    refreshStatus();
    EnableControls();
}

// Empty when no fancier is selected; otherwise the form's text.
void TransferWindow::showLinkedCount()
{
    m_fancierLabels[6]->setText(m_form.SelectedFancierId == 0 ? QString()
                                                              : m_form.LinkedCountText());
}

// Returns true when nothing was typed, when the changes are saved, or when they are discarded.
// Returns false when the save fails or the question is cancelled, and the caller then stays put.
// Boxes are compared trimmed: "Town " against a shown "Town" is not an edit.
bool TransferWindow::mayDropFancierEdit()
{
    bool edited = false;
    for (int i = 0; i < 4; ++i)
        edited = edited || m_fancierBoxes[size_t(i)]->text().trimmed() != m_shownFields[size_t(i)];
    if (!edited)
        return true;
    // The pigeons are stored as they are typed; the fancier's boxes wait for Save.
    switch (AskSaveDiscard(
        QStringLiteral("The changes to this fancier (name, address, city, licence) are not saved."),
        kTitle)) {
    case MsgAnswer::Save: {
        const Status saved = m_form.Save({m_fancierBoxes[0]->text(), m_fancierBoxes[1]->text(),
                                          m_fancierBoxes[2]->text(), m_fancierBoxes[3]->text()});
        // On a failed save the user is kept on the name box and nothing moves.
        if (!saved) {
            warn(saved.message);
            m_fancierBoxes[0]->setFocus();
            return false;
        }
        showCurrent();
        return true;
    }
    case MsgAnswer::Discard:
        return true;
    // Any other answer, such as cancelling the question, keeps the typed data and stops the
    // caller.
    default:
        return false;
    }
}

std::optional<QString> TransferWindow::askText(const QString& title)
{
    return m_askText(title);
}

// Every button except Save and Delete first goes through mayDropFancierEdit; Save stores the boxes
// itself, and Delete asks nothing about them.
void TransferWindow::Command1_Click(FancierButton button)
{
    // Moving away from typed fancier data asks first (Korvane, where the boxes are edited).
    if (button != FancierButton::Save && button != FancierButton::Delete && !mayDropFancierEdit())
        return;
    switch (button) {
    case FancierButton::Previous:
        // With an empty list, Previous and Next return before the final setFocus.
        if (!m_form.hasFanciers())
            return;
        m_form.Previous();
        showCurrent();
        break;
    case FancierButton::Next:
        if (!m_form.hasFanciers())
            return;
        m_form.Next();
        showCurrent();
        break;
    case FancierButton::New:
        m_form.New();
        showCurrent();
        break;
    case FancierButton::Save: {
        const Status saved = m_form.Save({m_fancierBoxes[0]->text(), m_fancierBoxes[1]->text(),
                                          m_fancierBoxes[2]->text(), m_fancierBoxes[3]->text()});
        if (!saved) {
            warn(saved.message);
            m_fancierBoxes[0]->setFocus();
            return;
        }
        showCurrent();
        break;
    }
    case FancierButton::Exit:
        // Closes without asking again, since mayDropFancierEdit has already run for Exit.
        accept(); // asked above
        return;
    case FancierButton::Search: {
        const std::optional<QString> name = askText(m_fancierButtons[5]->text());
        // A cancelled prompt or a name Search does not find leaves the shown fancier as it was.
        if (name && m_form.Search(*name))
            showCurrent();
        break;
    }
    case FancierButton::Delete: {
        QString error;
        // The fancier is shown again when Delete succeeds or returns false without an error; only
        // an error text leads to the warning.
        if (m_form.Delete(&error) || error.isEmpty()) {
            showCurrent();
            ShowCombineMembers(); // he may have left the combine shown
        } else {
            warn(QStringLiteral("The fancier was not deleted.\n\n") + error);
        }
        break;
    }
    default:
        break;
    }
    m_fancierBoxes[0]->setFocus();
}

// Returns 0 when the combine grid has no current row.
int TransferWindow::selectedCombine() const
{
    const QModelIndex at = m_combineGrid->currentIndex();
    return at.isValid() ? m_combines.id(at.row()) : 0;
}

// Fills the member list of the current combine, or of combine id 0 when no row is current.
void TransferWindow::ShowCombineMembers()
{
    bool found = false;
    const QStringList members = m_form.CombineMembers(selectedCombine(), &found);
    if (!found)
        return; // a deleted combine's members stay listed until the user moves
    m_members->clear();
    m_members->addItems(members);
}

void TransferWindow::Command4_Click(CombineButton button)
{
    const QString chooseFirst = QStringLiteral("Choose a combine in the list first.");
    switch (button) {
    case CombineButton::AddCombine: {
        // Esc, or closing the dialog, adds nothing.
        const std::optional<QString> name = askText(m_combineButtons[0]->text());
        if (!name)
            break;
        const Status added = m_form.AddCombine(*name);
        if (!added)
            warn(QStringLiteral("The combine was not stored.\n\n") + added.message);
        // The combine list is reloaded whether or not the add succeeded.
        m_combines.Load();
        break;
    }
    case CombineButton::AddFancier: {
        QString error;
        switch (m_form.AddFancierToCombine(selectedCombine(), &error)) {
        case TransferForm::Joined::Added:
            // On Added, the selected fancier's name is appended to the shown members rather than
            // reloading the list.
            m_members->addItem(m_form.SelectedFancierName);
            break;
        case TransferForm::Joined::NoFancier:
            warn(QStringLiteral("Choose the fancier to add first."));
            break;
        case TransferForm::Joined::AlreadyIn:
            warn(QStringLiteral("%1 is in this combine already.")
                     .arg(m_form.SelectedFancierName.trimmed()));
            break;
        case TransferForm::Joined::NoSuchCombine:
            warn(chooseFirst);
            break;
        case TransferForm::Joined::Failed:
            warn(QStringLiteral("The fancier was not added.\n\n") + error);
            break;
        case TransferForm::Joined::Full:
            break; // said already
        }
        break;
    }
    case CombineButton::DeleteCombine: {
        const QModelIndex at = m_combineGrid->currentIndex();
        if (!at.isValid()) {
            warn(chooseFirst);
            break;
        }
        // The combine is removed only after Yes. The warning follows only when removeRows reports
        // failure; No does nothing.
        if (AskYesNo(
                QStringLiteral("Delete the combine %1?").arg(m_combines.name(at.row()).trimmed()),
                kTitle) &&
            !m_combines.removeRows(at.row(), 1))
            warn(QStringLiteral("The combine was not deleted."));
        break;
    }
    default:
        break;
    }
}

// While busy, closing is refused and cancel is requested instead, so the user closes again once
// the transfer has ended. Otherwise unsaved fancier edits are asked about first.
void TransferWindow::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        CancelRequested = true; // the transfer ends first; then the window may close
        event->ignore();
        return;
    }
    if (!mayDropFancierEdit()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc never reaches QDialog::keyPressEvent, so it never rejects the dialog. While idle it only
// sets the flag, which beginWork clears.
void TransferWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        CancelRequested = true; // Esc cancels a transfer; it does not close the window
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles Delete in the pigeon and combine grids only while idle. A pigeon row at or past
// pigeons() is not asked about, and the key goes on to default handling.
bool TransferWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !m_busy) {
        // Deleting a pigeon or a combine row asks first.
        if (watched == m_pigeonGrid && m_pigeonGrid->currentIndex().isValid() &&
            m_pigeonGrid->currentIndex().row() < m_pigeons.pigeons()) {
            const int r = m_pigeonGrid->currentIndex().row();
            const QString pigeon = m_pigeons.cell(r, PigeonModel::Country) + QLatin1Char('-') +
                                   m_pigeons.cell(r, PigeonModel::Year) + QLatin1Char('-') +
                                   m_pigeons.cell(r, PigeonModel::Band);
            // Rows are shown one-based: r = 0 reads as "row 1".
            if (AskYesNo(QStringLiteral("Delete the pigeon %1 (row %2)?").arg(pigeon).arg(r + 1),
                         kTitle)) {
                if (m_pigeons.removeRows(m_pigeonGrid->currentIndex().row(), 1))
                    m_fancierLabels[6]->setText(m_form.LinkedCountText());
            }
            // True whether or not Yes was chosen, so the grid never acts on this Delete itself.
            return true;
        }
        if (watched == m_combineGrid && m_combineGrid->currentIndex().isValid()) {
            // DeleteCombine asks its own question, so the key is only forwarded here.
            Command4_Click(CombineButton::DeleteCombine);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
