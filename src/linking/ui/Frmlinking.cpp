/*
 * Builds the pigeon-list dialog: the fancier's three header lines, a red status line, the pigeon
 * grid, and a column of search, action and clock buttons. The table view only displays PigeonGrid.
 * Cursor moves and clicks are passed on to the grid, the grid's currentMoved signal moves the view
 * back, and typed keys reach the grid through eventFilter. Fancier choice, search mode, clock
 * protocol and cancellation travel through ModPLOMAR's shared fields. An action button disables
 * the others and sets m_busy while its work runs inside the click, so that closing is refused and
 * Esc acts as Cancel; it re-enables them afterwards.
 */
#include "Frmlinking.h"

#include "Captions.h"
#include "ChipLinking.h"
#include "General.h"
#include "KeyMask.h"
#include "MessageBox.h"
#include "ModPLOMAR.h"
#include "PigeonGrid.h"
#include "PigeonList.h"
#include "Printer.h"
#include "Settings.h"
#include "Translate.h"
#include "frmzoekliefhebber.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// A button's design-time caption paired with the text number it is tagged with.
struct Caption {
    const char* design;
    int text;
};
const Caption kSearchButtons[3] = {{"Licence", 8}, {"Name", 9}, {"Record #", 43}};
// The order is the index Command2_Click switches on: 4 is Cancel, 7 is Exit, and 0 to 3 and 5 need
// a chosen fancier.
const Caption kButtons[8] = {{"Single-band", 44}, {"Multiple-bands", 45}, {"Generate Bands", 46},
                             {"Update Database", 47}, {"Cancel", 27}, {"Update Clock", 48},
                             {"Read Clock", 49}, {"Exit", 6}};
// One width per grid column in twips, turned into pixels at 15 twips a pixel plus 8. For example,
// 800 twips gives int(53.3) + 8 = 61 pixels.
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

// Everything is parented to the dialog, so Qt deletes the widgets and the grid with it. Form_Load
// runs last, once every widget it touches exists.
Frmlinking::Frmlinking(QWidget* parent) : QDialog(parent), m_grid(new PigeonGrid(this))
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
        m_label1[i] = new QLabel(header);
        m_label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        headerLayout->addWidget(m_label1[i]);
    }
    m_label5 = redLabel(this, QStringLiteral("Label5"));
    m_label5->setFrameShape(QFrame::Panel);
    m_label5->setFrameShadow(QFrame::Sunken);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("FlPigeons"));
    m_view->setModel(m_grid);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection); // shows the current cell
    m_view->verticalHeader()->hide();
    // Keys typed in the view go through eventFilter first, so the grid, not the view, decides what
    // they do.
    m_view->installEventFilter(this);
    const double twipsPerPixel = 15.0;
    for (int c = 0; c < PigeonGrid::Cols; ++c)
        m_view->setColumnWidth(c, int(kColumnWidths[c] / twipsPerPixel) + 8);
    m_view->setMinimumSize(480, 360);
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
    // Runs when the grid moves its own cursor (after a key or a reading); setting the current
    // index here fires currentChanged, which only repeats the same MoveTo.
    connect(m_grid, &PigeonGrid::currentMoved, this, [this](int row, int column) {
        const QModelIndex at = m_grid->index(row - 1, column);
        m_view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        // The row shows at the top of the grid; the columns stay where they are.
        m_view->verticalScrollBar()->setValue(row - 1);
    });

    auto* right = new QVBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_command1[i] = new QPushButton(QLatin1String(kSearchButtons[i].design), this);
        m_command1[i]->setObjectName(QStringLiteral("Command1_%1").arg(i));
        SetTag(m_command1[i], kSearchButtons[i].text);
        connect(m_command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        right->addWidget(m_command1[i]);
    }
    auto* threeWay = new QHBoxLayout;
    auto* threeWayGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_option2[i] = new QRadioButton(QString::number(i + 1), this);
        m_option2[i]->setObjectName(QStringLiteral("Option2_%1").arg(i));
        threeWayGroup->addButton(m_option2[i]);
        threeWay->addWidget(m_option2[i]);
    }
    // One of the three always starts checked, so the loop in Command2_Click always finds an upload
    // option.
    m_option2[0]->setChecked(true);
    right->addLayout(threeWay);
    for (int i = 0; i < 8; ++i) {
        m_command2[i] = new QPushButton(QLatin1String(kButtons[i].design), this);
        m_command2[i]->setObjectName(QStringLiteral("Command2_%1").arg(i));
        SetTag(m_command2[i], kButtons[i].text);
        connect(m_command2[i], &QPushButton::clicked, this, [this, i] { Command2_Click(i); });
        right->addWidget(m_command2[i]);
    }
    // Without autoDefault a button never becomes the dialog's default, so Enter typed in the grid
    // or a range box presses no button.
    for (QPushButton* b : m_command1)
        b->setAutoDefault(false);
    for (QPushButton* b : m_command2)
        b->setAutoDefault(false);
    m_check1 = new QCheckBox(QStringLiteral("Printout"), this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    right->addWidget(m_check1);
    const char* const boxLabels[2] = {"From :", "To :"};
    const char* const masks[2] = {"", "/N "};
    for (int i = 0; i < 2; ++i) {
        m_label2[i] = new QLabel(QLatin1String(boxLabels[i]), this);
        m_label2[i]->setObjectName(QStringLiteral("Label2_%1").arg(i));
        m_text1[i] = new QLineEdit(this);
        m_text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        InstallKeyMask(m_text1[i], QLatin1String(masks[i]));
        SelectAllOnFocus(m_text1[i]);
        right->addWidget(m_label2[i]);
        right->addWidget(m_text1[i]);
    }
    auto* clockFrame = new QGroupBox(this);
    clockFrame->setObjectName(QStringLiteral("Frame2"));
    auto* clockLayout = new QVBoxLayout(clockFrame);
    auto* clockGroup = new QButtonGroup(this);
    // Index order matters: ClampChoice's result picks one of these, and index 0 is tested as
    // Omnira and 1 as Fleety in Command2_Click.
    const char* const clocks[4] = {"Omnira", "Fleety", "Little Valdor", "Valdar"};
    for (int i = 0; i < 4; ++i) {
        m_option1[i] = new QRadioButton(QLatin1String(clocks[i]), clockFrame);
        m_option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        clockGroup->addButton(m_option1[i]);
        clockLayout->addWidget(m_option1[i]);
    }
    right->addWidget(clockFrame);
    right->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(m_title);
    left->addWidget(header);
    left->addWidget(m_label5);
    left->addWidget(m_view, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // The search dialog returns nothing itself; Command1_Click reads its outcome from
    // ModPLOMAR::Cancelled and SelectedFancierId.
    m_search = [this] {
        frmzoekliefhebber search(this);
        search.exec();
    };
    // Held as a member so saveList only builds the print job and leaves preview and printing to
    // this callable.
    m_print = [this](const PrintJob& job) { PreviewAndPrint(this, job); };
    Form_Load();
}

// Resets the window to an empty list with one row, translates the captions and selects the clock
// type from the shared protocol.
void Frmlinking::Form_Load()
{
    for (QLabel* label : m_label1)
        label->clear();
    for (QLineEdit* box : m_text1)
        box->clear();
    TranslateCaptions(this);
    m_check1->setText(Translate(50));
    m_label2[0]->setText(Translate(51));
    m_label2[1]->setText(Translate(52));
    m_title->setText(Translate(42));
    m_label5->clear();
    m_grid->SetUpPigeonGrid();
    m_grid->SetRows(1);
    selectClockType();
    EnableButtons();
    // A fancier still chosen from an earlier visit is shown at once, so that what Update
    // Database writes is always what the grid shows.
    if (ModPLOMAR::SelectedFancierId != 0)
        ShowFancier();
}

void Frmlinking::selectClockType()
{
    // ClampChoice's result indexes m_option1, which has four buttons.
    m_option1[ClampChoice(ModPLOMAR::ClockProtocol)]->setChecked(true);
}

void Frmlinking::changeEvent(QEvent* event)
{
    // Each time the window becomes active, the clock type is re-read from the shared protocol, so
    // a change made elsewhere shows here; a choice made in this window is overwritten then.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        selectClockType();
    QDialog::changeEvent(event);
}

void Frmlinking::closeEvent(QCloseEvent* event)
{
    // m_busy is true only inside Command2_Click's actions, so the window cannot vanish under a
    // running read or clock upload.
    if (m_busy) {
        event->ignore(); // Cancel first; the reading loop must end before the window goes
        return;
    }
    QDialog::closeEvent(event);
}

void Frmlinking::reject()
{
    // Esc while the antenna or the clock is asked works as the Cancel button.
    if (m_busy) {
        // Goes through the same confirmation as the Cancel button; the dialog stays open.
        Command2_Click(4);
        return;
    }
    QDialog::reject();
}

// Only Cancel (index 4) stays usable during an action.
void Frmlinking::DisableButtons()
{
    for (QPushButton* b : m_command1)
        b->setEnabled(false);
    for (QPushButton* b : m_command2)
        b->setEnabled(false);
    m_command2[4]->setEnabled(true);
}

void Frmlinking::EnableButtons()
{
    for (QPushButton* b : m_command1)
        b->setEnabled(true);
    for (QPushButton* b : m_command2)
        b->setEnabled(true);
}

void Frmlinking::SetStatus(const QString& text)
{
    m_label5->setText(text);
}

// The header and grid are cleared before reading, so an unknown fancier (empty lines) leaves an
// empty grid with one row and blank labels.
void Frmlinking::ShowFancier()
{
    for (QLabel* label : m_label1)
        label->clear();
    for (QLineEdit* box : m_text1)
        box->clear();
    m_grid->SetUpPigeonGrid();
    m_grid->SetRows(1);
    const QStringList lines = FancierHeaderLines(ModPLOMAR::ClubDb, ModPLOMAR::SelectedFancierId);
    if (lines.isEmpty())
        return;
    // FancierHeaderLines returns either three lines or none, so indexes 0 to 2 exist here.
    for (int i = 0; i < 3; ++i)
        m_label1[i]->setText(lines.at(i));
    LoadPigeonList(ModPLOMAR::ClubDb, ModPLOMAR::SelectedFancierId, *m_grid);
}

void Frmlinking::Command1_Click(int index)
{
    // The button index is the search mode: 0 licence, 1 name, 2 record number.
    ModPLOMAR::SearchMode = std::int16_t(index);
    m_search();
    if (!ModPLOMAR::Cancelled)
        ShowFancier();
}

void Frmlinking::Command2_Click(int index)
{
    // Read Clock (6) and Exit (7) need no fancier; Cancel is handled below even without one.
    if (index < 6 && index != 4 && ModPLOMAR::SelectedFancierId == 0) {
        MsgBox(Translate(56), MsgButtons::Ok, MsgIcon::Warning, Translate(57));
        return;
    }
    if (index == 4) {
        // On confirmation only the shared flag is set; the running action is expected to notice it
        // and return through the end of this method.
        if (AskYesNo(Translate(64) + QStringLiteral(" ?"), Translate(58) + QString::number(m_grid->Row())))
            ModPLOMAR::Cancelled = true;
        // Pressed while idle, Cancel just makes sure the buttons are usable again.
        if (!m_busy)
            EnableButtons();
        return;
    }
    if (index == 7) {
        accept();
        return;
    }
    // Cleared before each action, so a Cancel from an earlier action cannot stop this one.
    ModPLOMAR::Cancelled = false;
    DisableButtons();
    m_busy = true;
    switch (index) {
    case 0:
        ChipLinking::SingleBand(*m_grid);
        break;
    case 1:
        ChipLinking::MultipleBands(*m_grid);
        break;
    case 2:
        m_grid->GenerateBands(m_text1[0]->text(), m_text1[1]->text());
        break;
    case 3:
        updateAndReload();
        break;
    case 5: {
        UploadSettings upload;
        upload.fancierId = ModPLOMAR::SelectedFancierId;
        upload.fleety = m_option1[1]->isChecked();
        // The three radio buttons share a button group, so exactly one is checked and option
        // becomes its index 0 to 2.
        for (int i = 0; i < 3; ++i) {
            if (m_option2[i]->isChecked())
                upload.option = i;
        }
        // UpdateClock gets the save as a callable, so the list it sends can first go through
        // Update Database and its printout.
        upload.saveList = [this] { return saveList(); };
        UpdateClock(upload, *this);
        break;
    }
    case 6:
        // Little Valdor and Valdar have no download here, so Read Clock does nothing for them.
        if (m_option1[0]->isChecked())
            ReadOmniraClock(*this);
        if (m_option1[1]->isChecked())
            ReadFleetyClock(*this);
        break;
    default:
        break;
    }
    // Reached after every action, including a cancelled one, so the buttons always come back.
    m_busy = false;
    EnableButtons();
}

void Frmlinking::updateAndReload()
{
    // After a save the grid is reloaded, so it shows the stored list as LoadPigeonList orders it,
    // with its empty last row; a failed save leaves the grid as edited.
    if (saveList())
        LoadPigeonList(ModPLOMAR::ClubDb, ModPLOMAR::SelectedFancierId, *m_grid);
}

// Update Database, then the printout when it is ticked and wanted.
bool Frmlinking::saveList()
{
    const Status saved = UpdateDatabase(ModPLOMAR::ClubDb, ModPLOMAR::SelectedFancierId, *m_grid);
    // UpdateDatabase is one transaction, so on failure the message can say the stored list is
    // unchanged.
    if (!saved) {
        MsgBox(QStringLiteral("The pigeon list was not saved; the stored list is unchanged.\n\n") +
                   saved.message,
               MsgButtons::Ok, MsgIcon::Exclamation, Translate(47));
        return false;
    }
    // The question is asked only when Printout is ticked; the header comes from the labels, that
    // is, from the fancier as shown.
    if (m_check1->isChecked() && AskYesNo(Translate(61) + QStringLiteral(" ?"), Translate(60))) {
        const QStringList header = {m_label1[0]->text(), m_label1[1]->text(), m_label1[2]->text()};
        const PigeonGrid& grid = *m_grid;
        // The job captures header and grid by reference, so it must run before saveList returns.
        m_print([&header, &grid](QPrinter* device) {
            Printer printer(device);
            PrintPigeonList(printer, header, grid);
        });
    }
    return true;
}

bool Frmlinking::eventFilter(QObject* watched, QEvent* event)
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
