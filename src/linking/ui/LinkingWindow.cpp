/*
 * Builds the chip-linking dialog around a PigeonGrid shown in a table view, working on the
 * Database and ChosenFancier it is given. A fancier is shown by reading his three header lines and
 * then his pigeon list. The grid content and the stored-list state are kept at load time, so a
 * later save can refuse a list changed elsewhere, and leaving can offer unsaved work for saving.
 * Each action button runs inside its click with m_busy set, an Activity telling Cancel what it
 * would stop, and a ClockLink whose stop callback reads m_stopAsked. A half-second timer redraws
 * the status line, so waits show their seconds.
 */
#include "linking/ui/LinkingWindow.h"

#include "linking/ChipLinking.h"
#include "linking/ListExchange.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "platform/FilePlace.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "records/ui/FancierSearch.h"
#include "shell/Settings.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"
#include "shell/ui/Captions.h"
#include "shell/ui/KeyMask.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
// A button's design-time caption paired with the text number it is tagged with.
struct Caption {
    const char* design;
    int text;
};
const Caption kSearchButtons[3] = {{"Licence", 8}, {"Name", 9}, {"Record #", 43}};
const Caption kButtons[8] = {
    {"Single-band", 44}, {"Multiple-bands", 45}, {"Generate Bands", 46}, {"Update Database", 47},
    {"Cancel", 27},      {"Update Clock", 48},   {"Read Clock", 49},     {"Exit", 6}};
// One width per grid column in twips; at 15 twips a pixel plus 8 they give 61, 48, 34, 94, 54, 34,
// 121 and 34 pixels.
const int kColumnWidths[PigeonGrid::Cols] = {800, 600, 400, 1300, 700, 400, 1700, 400}; // twips

QLabel* redLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    return label;
}
} // namespace

LinkingWindow::LinkingWindow(Database& db, ChosenFancier& chosen, QWidget* parent)
    : QDialog(parent), m_db(db), m_chosen(chosen), m_grid(new PigeonGrid(this))
{
    setObjectName(QStringLiteral("Frmlinking"));
    setWindowTitle(Translate(2));

    m_title = redLabel(this, QStringLiteral("LabelTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    auto* header = new QGroupBox(this);
    header->setObjectName(QStringLiteral("Frame1"));
    auto* headerLayout = new QVBoxLayout(header);
    for (int i = 0; i < 3; ++i) {
        m_header[i] = new QLabel(header);
        m_header[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        headerLayout->addWidget(m_header[i]);
    }
    m_status = redLabel(this, QStringLiteral("Label5"));
    m_status->setFrameShape(QFrame::Panel);
    m_status->setFrameShadow(QFrame::Sunken);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("FlPigeons"));
    m_view->setModel(m_grid);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection); // shows the current cell
    m_view->verticalHeader()->hide();
    m_view->installEventFilter(this);
    const double twipsPerPixel = 15.0;
    for (int c = 0; c < PigeonGrid::Cols; ++c)
        m_view->setColumnWidth(c, int(kColumnWidths[c] / twipsPerPixel) + 8);
    // Every column in view, the last heading too, without a scroll bar across.
    int columns = 0;
    for (int c = 0; c < PigeonGrid::Cols; ++c)
        columns += m_view->columnWidth(c);
    m_view->setMinimumSize(qMax(480, columns + m_view->verticalScrollBar()->sizeHint().width() +
                                         2 * m_view->frameWidth() + 4),
                           360);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // View rows count from 0 and grid rows from 1, hence the +1 here and the -1 in the reverse
    // connection below.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    m_grid->MoveTo(current.row() + 1, current.column());
            });
    connect(m_view, &QTableView::clicked, this,
            [this](const QModelIndex& at) { m_grid->Click(at.row() + 1, at.column()); });
    // Runs when the grid moves its own cursor; setting the current index here fires
    // currentChanged, which only repeats the same MoveTo.
    connect(m_grid, &PigeonGrid::currentMoved, this, [this](int row, int column) {
        const QModelIndex at = m_grid->index(row - 1, column);
        m_view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        // The row shows at the top of the grid; the columns stay where they are.
        m_view->verticalScrollBar()->setValue(row - 1);
    });

    auto* right = new QVBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_searchButtons[i] = new QPushButton(QLatin1String(kSearchButtons[i].design), this);
        m_searchButtons[i]->setObjectName(QStringLiteral("Command1_%1").arg(i));
        SetTag(m_searchButtons[i], kSearchButtons[i].text);
        connect(m_searchButtons[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        right->addWidget(m_searchButtons[i]);
    }
    auto* threeWay = new QHBoxLayout;
    auto* threeWayGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_uploadChoice[i] = new QRadioButton(QString::number(i + 1), this);
        m_uploadChoice[i]->setObjectName(QStringLiteral("Option2_%1").arg(i));
        threeWayGroup->addButton(m_uploadChoice[i]);
        threeWay->addWidget(m_uploadChoice[i]);
    }
    m_uploadChoice[0]->setChecked(true);
    right->addLayout(threeWay);
    for (int i = 0; i < 8; ++i) {
        m_buttons[i] = new QPushButton(QLatin1String(kButtons[i].design), this);
        m_buttons[i]->setObjectName(QStringLiteral("Command2_%1").arg(i));
        SetTag(m_buttons[i], kButtons[i].text);
        connect(m_buttons[i], &QPushButton::clicked, this,
                [this, i] { Command2_Click(Button(i)); });
        right->addWidget(m_buttons[i]);
    }
    m_cmdRestore = new QPushButton(QStringLiteral("Restore previous list"), this);
    m_cmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    m_cmdRestore->setToolTip(
        QStringLiteral("Puts back an earlier list of this fancier; the stored one is kept."));
    connect(m_cmdRestore, &QPushButton::clicked, this, &LinkingWindow::restoreList);
    // Each of the three extra buttons is inserted just before Exit, so they end up in the order
    // Restore, Export, Import, above Exit.
    right->insertWidget(right->indexOf(m_buttons[7]), m_cmdRestore);
    m_cmdExport = new QPushButton(QStringLiteral("Export list..."), this);
    m_cmdExport->setObjectName(QStringLiteral("cmdExport"));
    m_cmdExport->setToolTip(
        QStringLiteral("Writes the list as it stands into a spreadsheet file (CSV)."));
    connect(m_cmdExport, &QPushButton::clicked, this, &LinkingWindow::exportList);
    right->insertWidget(right->indexOf(m_buttons[7]), m_cmdExport);
    m_cmdImport = new QPushButton(QStringLiteral("Import list..."), this);
    m_cmdImport->setObjectName(QStringLiteral("cmdImport"));
    m_cmdImport->setToolTip(QStringLiteral(
        "Takes a spreadsheet file's list into the grid; Update Database stores it."));
    connect(m_cmdImport, &QPushButton::clicked, this, &LinkingWindow::importList);
    right->insertWidget(right->indexOf(m_buttons[7]), m_cmdImport);
    // Opens a save dialog for export and an open dialog for import, titled by the button's
    // caption; a cancelled dialog gives an empty path.
    m_chooseFile = [this](bool save) {
        const QString filter = QStringLiteral("Spreadsheet files (*.csv);;All files (*)");
        return save ? QFileDialog::getSaveFileName(this, m_cmdExport->text(), QString(), filter)
                    : QFileDialog::getOpenFileName(this, m_cmdImport->text(), QString(), filter);
    };
    for (QPushButton* b : m_searchButtons)
        b->setAutoDefault(false);
    for (QPushButton* b : m_buttons)
        b->setAutoDefault(false);
    // Without autoDefault no button becomes the dialog's default, so Enter typed in the grid or a
    // range box presses nothing.
    m_cmdRestore->setAutoDefault(false);
    m_cmdExport->setAutoDefault(false);
    m_cmdImport->setAutoDefault(false);
    m_printAfterSave = new QCheckBox(QStringLiteral("Printout"), this);
    m_printAfterSave->setObjectName(QStringLiteral("Check1"));
    right->addWidget(m_printAfterSave);
    m_checkVerify = new QCheckBox(QStringLiteral("Check the clock's list afterwards"), this);
    m_checkVerify->setObjectName(QStringLiteral("CheckVerify"));
    SetTag(m_checkVerify, 89);
    SetTag(m_cmdRestore, 86);
    SetTag(m_cmdExport, 87);
    SetTag(m_cmdImport, 88);
    m_checkVerify->setToolTip(QStringLiteral(
        "After Update Clock (Omnira, Fleety), the clock's list is read back and compared, "
        "pigeon by pigeon, with the stored list."));
    right->addWidget(m_checkVerify);
    const char* const boxLabels[2] = {"From :", "To :"};
    const char* const masks[2] = {"", "/N "};
    for (int i = 0; i < 2; ++i) {
        m_generateLabels[i] = new QLabel(QLatin1String(boxLabels[i]), this);
        m_generateLabels[i]->setObjectName(QStringLiteral("Label2_%1").arg(i));
        m_generateRange[i] = new QLineEdit(this);
        m_generateRange[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        InstallKeyMask(m_generateRange[i], QLatin1String(masks[i]));
        SelectAllOnFocus(m_generateRange[i]);
        right->addWidget(m_generateLabels[i]);
        right->addWidget(m_generateRange[i]);
    }
    auto* clockFrame = new QGroupBox(this);
    clockFrame->setObjectName(QStringLiteral("Frame2"));
    auto* clockLayout = new QVBoxLayout(clockFrame);
    auto* clockGroup = new QButtonGroup(this);
    const char* const clocks[4] = {"Omnira", "Fleety", "Little Valdor", "Valdar"};
    for (int i = 0; i < 4; ++i) {
        m_clockType[i] = new QRadioButton(QLatin1String(clocks[i]), clockFrame);
        m_clockType[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        clockGroup->addButton(m_clockType[i]);
        clockLayout->addWidget(m_clockType[i]);
    }
    right->addWidget(clockFrame);
    right->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(m_title);
    left->addWidget(header);
    left->addWidget(m_status);
    left->addWidget(m_view, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // Maps the button index to a FancierSearch mode; an empty result means no fancier was chosen.
    m_search = [this](int mode) {
        return FancierSearch::Choose(m_db, FancierSearch::Mode(mode), this);
    };
    m_print = [this](const PrintJob& job) { PreviewAndPrint(this, job); };
    // Offers the saved lists by their descriptions and returns the chosen list's generation, or 0
    // when the dialog is cancelled.
    m_chooseList = [this](const QList<ListHistory::SavedList>& lists) {
        QStringList items;
        for (const ListHistory::SavedList& list : lists)
            items << ListHistory::Describe(list);
        bool ok = false;
        const QString chosen = QInputDialog::getItem(
            this, QStringLiteral("Restore previous list"),
            QStringLiteral("The stored list is replaced by the one you choose, and kept in turn."),
            items, 0, false, &ok);
        const int at = int(items.indexOf(chosen));
        return ok && at >= 0 ? lists.at(at).generation : 0;
    };
    // The status line counts the seconds of every wait on the antenna or the clock.
    auto* ticker = new QTimer(this);
    // refreshStatus adds the seconds only while busy and waiting, so between actions the tick just
    // redraws the same text.
    connect(ticker, &QTimer::timeout, this, &LinkingWindow::refreshStatus);
    ticker->start(500);
    // What the status line said of the last action no longer holds once the list is edited.
    auto edited = [this] {
        if (!m_busy)
            SetStatus(QString());
    };
    connect(m_grid, &QAbstractItemModel::dataChanged, this, edited);
    connect(m_grid, &QAbstractItemModel::rowsInserted, this, edited);
    Form_Load();
}

// Resets to an empty one-row grid, translates the captions, and shows the fancier still chosen, if
// any.
void LinkingWindow::Form_Load()
{
    for (QLabel* label : m_header)
        label->clear();
    for (QLineEdit* box : m_generateRange)
        box->clear();
    TranslateCaptions(this);
    m_printAfterSave->setText(Translate(50));
    m_generateLabels[0]->setText(Translate(51));
    m_generateLabels[1]->setText(Translate(52));
    m_title->setText(Translate(42));
    SetStatus(QString());
    m_grid->SetUpPigeonGrid();
    m_grid->SetRows(1);
    // The empty grid becomes the loaded content, so a window with no fancier has nothing unsaved.
    m_loadedContent = gridContent();
    // The clock type of the settings, once: a choice made here lasts while the window is open.
    selectClockType();
    EnableButtons();
    // A fancier still chosen from an earlier visit is shown at once, so that what Update
    // Database writes is always what the grid shows.
    if (m_chosen.id != 0)
        ShowChosenFancier();
}

void LinkingWindow::selectClockType()
{
    // The protocol from the settings picks one of the four clock buttons, after ClampChoice.
    m_clockType[ClampChoice(ReadSettings(m_db).protocol)]->setChecked(true);
}

void LinkingWindow::closeEvent(QCloseEvent* event)
{
    // While the antenna or the clock is asked, Cancel first: the loop must end before the
    // window goes. Unsaved work is offered for saving.
    if (m_busy || !confirmLeavingList()) {
        event->ignore();
        return;
    }
    // Set only around the base close, so a reject() it triggers skips the second question.
    m_leaving = true; // the dialog's own close runs reject(): asked once is enough
    QDialog::closeEvent(event);
    m_leaving = false;
}

// Esc and the dialog's own close come here; unsaved work is asked about unless closeEvent already
// asked.
void LinkingWindow::reject()
{
    // Esc while the antenna or the clock is asked works as the Cancel button.
    if (m_busy) {
        Command2_Click(Button::Cancel);
        return;
    }
    if (m_leaving || confirmLeavingList())
        QDialog::reject();
}

// Only Cancel stays usable during an action, so nothing else can start while a loop runs.
void LinkingWindow::DisableButtons()
{
    for (QPushButton* b : m_searchButtons)
        b->setEnabled(false);
    for (QPushButton* b : m_buttons)
        b->setEnabled(false);
    m_cmdRestore->setEnabled(false);
    m_cmdExport->setEnabled(false);
    m_cmdImport->setEnabled(false);
    m_buttons[4]->setEnabled(true);
}

// Command2_Click clears m_busy before calling this, so after an action Cancel ends up disabled.
void LinkingWindow::EnableButtons()
{
    for (QPushButton* b : m_searchButtons)
        b->setEnabled(true);
    for (QPushButton* b : m_buttons)
        b->setEnabled(true);
    m_cmdRestore->setEnabled(true);
    m_cmdExport->setEnabled(true);
    m_cmdImport->setEnabled(true);
    // Cancel stops a reading or a clock conversation; with nothing running it has nothing to do.
    m_buttons[4]->setEnabled(m_busy);
}

void LinkingWindow::SetStatus(const QString& text)
{
    // A plain message: the counter stops and no seconds are shown.
    m_statusWaits = false;
    m_statusText = text;
    refreshStatus();
}

void LinkingWindow::SetWaitStatus(const QString& text)
{
    // The clock restarts only when a wait begins or its text changes. Repeating the same text, as
    // a loop does while polling, keeps counting from the first call.
    if (!m_statusWaits || text != m_statusText)
        m_statusSince.start();
    m_statusWaits = true;
    m_statusText = text;
    refreshStatus();
}

// Shows "text   (n s)" only while busy, waiting, and at least a second in. For example, "Reading"
// at 2500 ms shows "Reading   (2 s)"; at 800 ms it shows just "Reading".
void LinkingWindow::refreshStatus()
{
    const qint64 seconds = m_statusSince.isValid() ? m_statusSince.elapsed() / 1000 : 0;
    if (m_busy && m_statusWaits && seconds >= 1)
        m_status->setText(QStringLiteral("%1   (%2 s)").arg(m_statusText).arg(seconds));
    else
        m_status->setText(m_statusText);
}

// The pigeons of a grid: rows without a federation or an electronic band hold none (at
// most the defaults of country and year).
QList<QStringList> LinkingWindow::contentOf(const PigeonGrid& grid)
{
    // Grid rows are counted from 1, as in the view mapping. A row is kept when either band cell is
    // filled, with every column from Country to the last.
    QList<QStringList> rows;
    for (int r = 1; r < grid.Rows(); ++r) {
        if (grid.cell(r, PigeonGrid::Band).isEmpty() && grid.cell(r, PigeonGrid::ElBand).isEmpty())
            continue;
        QStringList row;
        for (int c = PigeonGrid::Country; c < PigeonGrid::Cols; ++c)
            row << grid.cell(r, c);
        rows << row;
    }
    return rows;
}

// The stored list changed after this window loaded it (another PC, plomar-cli, another
// window): the user decides whether this window's list goes over it.
void LinkingWindow::showNoFancier(const QString& why)
{
    // Nothing of him may be saved over: no fancier is selected until a new search.
    MsgBox(why, MsgButtons::Ok, MsgIcon::Exclamation, Translate(2));
    // After the message, the header and grid are cleared and both fancier ids are set to 0. The
    // empty grid then becomes the loaded content, so it counts as unchanged.
    for (QLabel* label : m_header)
        label->clear();
    m_grid->SetUpPigeonGrid();
    m_grid->SetRows(1);
    m_chosen.id = 0;
    m_shownFancier = 0;
    m_grid->setFancierShown(false);
    m_loadedContent = gridContent();
}

// Makes the id the chosen fancier before showing him, so the shared choice and the screen agree.
void LinkingWindow::ShowFancier(int fancierId)
{
    m_chosen.id = fancierId;
    ShowChosenFancier();
}

void LinkingWindow::ShowChosenFancier()
{
    for (QLabel* label : m_header)
        label->clear();
    for (QLineEdit* box : m_generateRange)
        box->clear();
    // Everything is cleared, and m_shownFancier is 0 until the header has been read, so a failure
    // below leaves nobody to save to.
    m_grid->SetUpPigeonGrid();
    m_grid->SetRows(1);
    m_shownFancier = 0;
    m_grid->setFancierShown(false);
    m_loadedContent = gridContent();
    const int id = m_chosen.id;
    QString error;
    const QStringList lines = FancierHeaderLines(m_db, id, &error);
    // An error means the database failed; empty lines without an error mean the fancier no longer
    // exists.
    if (!error.isEmpty()) {
        showNoFancier(QStringLiteral("The fancier cannot be read from the database:\n\n") + error);
        return;
    }
    if (lines.isEmpty()) {
        m_chosen.id = 0; // gone meanwhile: nobody to write to
        return;
    }
    for (int i = 0; i < 3; ++i)
        m_header[i]->setText(lines.at(i));
    m_shownFancier = id;
    m_grid->setFancierShown(true);
    // A failed load already reports itself and clears the fancier through showNoFancier.
    reloadList();
    SetStatus(QString());
}

// Loads the shown fancier's list, keeping its stored state for UpdateDatabase's changed-elsewhere
// check. Returns false after clearing the fancier when the read fails.
bool LinkingWindow::reloadList()
{
    const Status loaded = LoadPigeonList(m_db, m_shownFancier, *m_grid, &m_loadedState);
    if (!loaded) {
        showNoFancier(
            QStringLiteral("The pigeons of this fancier cannot be read from the database, so "
                           "nothing can be saved for him now:\n\n") +
            loaded.message);
        return false;
    }
    // Taken after the load, so the freshly loaded list counts as unchanged.
    m_loadedContent = gridContent();
    return true;
}

void LinkingWindow::Command1_Click(int searchMode)
{
    // Until another fancier is shown, the one on screen stays the chosen one.
    const std::optional<int> chosen = m_search(searchMode);
    // The search comes first; only a chosen fancier leads to the question about the current list,
    // and refusing either keeps the shown fancier.
    if (!chosen || !confirmLeavingList())
        return;
    ShowFancier(*chosen);
}

void LinkingWindow::Command2_Click(Button button)
{
    // Everything but Cancel, Read Clock and Exit works on the fancier shown.
    if (button != Button::Cancel && button != Button::ReadClock && button != Button::Exit &&
        m_chosen.id == 0) {
        MsgBox(Translate(56), MsgButtons::Ok, MsgIcon::Warning, Translate(57));
        return;
    }
    if (button == Button::Cancel) {
        // Only a running reading or clock conversation is asked about. Confirming just sets
        // m_stopAsked, which the running link's stop callback returns, and leaves the rest to the
        // loop.
        if (m_activity == Activity::Reading) {
            if (AskYesNo(Translate(64) + QStringLiteral(" ?"),
                         Translate(58) + QString::number(m_grid->Row())))
                m_stopAsked = true;
        } else if (m_activity == Activity::Clock) {
            if (AskYesNo(QStringLiteral("Stop the conversation with the clock ?"), Translate(2)))
                m_stopAsked = true;
        }
        return;
    }
    if (button == Button::Exit) {
        if (confirmLeavingList())
            accept();
        return;
    }
    if (button == Button::ReadClock && !confirmLeavingList())
        return; // a download shows the fancier it read in place of this list
    // Cleared before each action, so a stop asked during an earlier one cannot end this one.
    m_stopAsked = false;
    SetStatus(QString());
    m_busy = true;
    DisableButtons();
    // Only the two band readings count as Reading; every other action is treated as a clock
    // conversation for Cancel's question.
    m_activity = button == Button::SingleBand || button == Button::MultipleBands ? Activity::Reading
                                                                                 : Activity::Clock;
    // The port is taken from the settings at each click, so a changed port applies to the next
    // action.
    const ClockLink::Port port = ClockLink::PortOfSettings(ReadSettings(m_db));
    ClockLink link(port, [this] { return m_stopAsked; });
    switch (button) {
    case Button::SingleBand:
        ChipLinking::SingleBand(link, *m_grid, *this);
        break;
    case Button::MultipleBands:
        ChipLinking::MultipleBands(link, *m_grid, *this);
        break;
    case Button::GenerateBands:
        m_grid->GenerateBands(m_generateRange[0]->text(), m_generateRange[1]->text());
        break;
    case Button::UpdateDatabase:
        saveList();
        break;
    case Button::UpdateClock: {
        UploadSettings upload;
        upload.fancierId = m_chosen.id;
        // ClockType indexes m_clockType in the order of the clocks array: Omnira, Fleety, Little
        // Valdor, Valdar.
        upload.fleety = m_clockType[ClockType::Fleety]->isChecked();
        for (int i = 0; i < 3; ++i) {
            if (m_uploadChoice[i]->isChecked())
                upload.option = i;
        }
        upload.saveList = [this] { return saveList(); };
        // Faults are checked against the fancier whose list is shown.
        upload.listFaults = [this] { return ListFaults(m_db, m_shownFancier, *m_grid); };
        const bool readable =
            m_clockType[ClockType::Omnira]->isChecked() || upload.fleety; // those read back
        // The read-back runs only when the upload succeeded, the box is ticked and the clock is
        // Omnira or Fleety, over a fresh link to the same port.
        if (UpdateClock(m_db, link, upload, *this) && m_checkVerify->isChecked() && readable) {
            QStringList differences;
            ClockLink check(port, [this] { return m_stopAsked; });
            // The differences are shown only when the check itself succeeded and found some.
            if (CheckUploadedList(m_db, check, upload.fleety, upload.fancierId, *this,
                                  &differences) &&
                !differences.isEmpty())
                MsgBox(QStringLiteral("The clock's list differs from what was sent:\n\n") +
                           differences.join(QLatin1Char('\n')),
                       MsgButtons::Ok, MsgIcon::Warning, Translate(48));
        }
        break;
    }
    case Button::ReadClock:
        // Only Omnira and Fleety are read; the other two clocks just get a status message naming
        // them.
        if (m_clockType[ClockType::Omnira]->isChecked())
            ReadOmniraClock(m_db, link, *this);
        else if (m_clockType[ClockType::Fleety]->isChecked())
            ReadFleetyClock(m_db, link, *this);
        else
            SetStatus(QStringLiteral("%1 has no download: choose Omnira or Fleety.")
                          .arg(m_clockType[ClockType::LittleValdor]->isChecked()
                                   ? QStringLiteral("Little Valdor")
                                   : QStringLiteral("Valdar")));
        break;
    case Button::Cancel:
    case Button::Exit:
        break;
    }
    // m_busy is cleared before EnableButtons, so Cancel is disabled again. The last refresh drops
    // the seconds from the status line.
    m_activity = Activity::Idle;
    m_busy = false;
    EnableButtons();
    refreshStatus();
}

bool LinkingWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const ushort key = KeyCodeOf(static_cast<QKeyEvent*>(event));
        // 8 (backspace), 13 (Enter) and printable codes above 31 go to the grid and are consumed;
        // arrows, Tab and Esc fall through to the view and the dialog.
        if (key == 8 || key == 13 || key > 31) {
            m_grid->KeyPress(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
