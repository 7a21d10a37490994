/*
 * Shows one fancier of a FancierList at a time in ten boxes and keeps in m_shown and m_loaded what
 * those boxes were filled with. Each action that would leave the shown record (Exit, New, Search,
 * the arrows, closing the window) first asks mayDropEdit, which compares the boxes with m_shown.
 * Update checks the licence form and its uniqueness, then saves with m_loaded as the base, so a
 * change made elsewhere is noticed. It then reopens the list at the saved id. Leaving the licence
 * box checks its characters at once.
 */
#include "records/ui/FancierWindow.h"

#include "shell/PigeonValues.h"

#include "platform/MessageBox.h"
#include "records/ui/TextPrompt.h"
#include "shell/FancierDeletion.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"
#include "shell/ui/Captions.h"
#include "shell/ui/KeyMask.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// kBoxes runs in the order that ShowCurrent fills and fromBoxes reads: box 0 holds the id and box
// 1 the licence.
struct Box {
    const char* caption;
    int tag;
};
const Box kBoxes[10] = {{"ID", 7},   {"Licence", 8}, {"Name", 9},      {"Adress", 10},
                        {"Zip", 11}, {"City", 16},   {"District", 12}, {"Telephone", 13},
                        {"Fax", 14}, {"E-Mail", 15}};
struct Button {
    const char* caption;
    int tag;
    const char* tip;
};
// The order has to match enum Action, because button i is connected as Action(i).
const Button kButtons[5] = {{"Exit", 6, "Cancel Fanciers"},
                            {"New", 19, "New Record"},
                            {"Update", 20, "Save Record"},
                            {"Search", 18, "Search Fancier"},
                            {"Delete", 21, "Search Fancier"}};
} // namespace

FancierWindow::FancierWindow(Database& db, int openAt, QWidget* parent)
    : QDialog(parent), m_list(db), m_db(db), m_openAt(openAt)
{
    setObjectName(QStringLiteral("Frmfancier"));
    setWindowTitle(Translate(1));

    auto* fields = new QGridLayout;
    for (int i = 0; i < 10; ++i) {
        m_fieldLabels[i] = new QLabel(QLatin1String(kBoxes[i].caption), this);
        m_fieldLabels[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        SetTag(m_fieldLabels[i], kBoxes[i].tag);
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        m_fields[i]->setMinimumWidth(260);
        InstallKeyMask(m_fields[i], QString()); // no directives: only the apostrophe changes
        SelectAllOnFocus(m_fields[i]);
        fields->addWidget(m_fieldLabels[i], i, 0);
        fields->addWidget(m_fields[i], i, 1);
    }
    // The id box is shown but cannot be edited; fromBoxes reads the id back from it.
    m_fields[0]->setEnabled(false);
    // The eight characters match the eight-digit licence Update asks for, and the filter gives the
    // focus-out check.
    m_fields[1]->setMaxLength(8);
    m_fields[1]->installEventFilter(this);

    m_ownerPanel = new QLabel(this);
    m_ownerPanel->setObjectName(QStringLiteral("Label3"));
    m_ownerPanel->setFrameShape(QFrame::Box);
    m_ownerPanel->setMinimumWidth(260);
    m_ownerPanel->setWordWrap(true);

    auto* buttons = new QVBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_cmdAction[i] = new QPushButton(QLatin1String(kButtons[i].caption), this);
        m_cmdAction[i]->setObjectName(QStringLiteral("cmdAction_%1").arg(i));
        m_cmdAction[i]->setToolTip(QLatin1String(kButtons[i].tip));
        m_cmdAction[i]->setAutoDefault(false);
        SetTag(m_cmdAction[i], kButtons[i].tag);
        connect(m_cmdAction[i], &QPushButton::clicked, this,
                [this, i] { cmdAction_Click(Action(i)); });
        buttons->addWidget(m_cmdAction[i]);
    }
    auto* arrows = new QHBoxLayout;
    m_cmdPrevious = new QPushButton(QStringLiteral("<"), this);
    m_cmdPrevious->setObjectName(QStringLiteral("cmdPrevious"));
    m_cmdPrevious->setToolTip(QStringLiteral("Previous Record"));
    m_cmdNext = new QPushButton(QStringLiteral(">"), this);
    m_cmdNext->setObjectName(QStringLiteral("cmdNext"));
    m_cmdNext->setToolTip(QStringLiteral("Next Record"));
    for (QPushButton* b : {m_cmdPrevious, m_cmdNext}) {
        b->setAutoDefault(false);
        arrows->addWidget(b);
    }
    connect(m_cmdPrevious, &QPushButton::clicked, this, &FancierWindow::cmdPrevious_Click);
    connect(m_cmdNext, &QPushButton::clicked, this, &FancierWindow::cmdNext_Click);
    buttons->addLayout(arrows);
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(fields);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_ownerPanel);

    // This is the default question for Search; setAskText can replace it after construction.
    m_askText = [this] { return TextPrompt::Ask(this); };
    // Form_Load runs last because it fills the widgets built above.
    Form_Load();
}

void FancierWindow::Form_Load()
{
    TranslateCaptions(this);
    m_list.Open(m_openAt);
    // The owner panel shows only while Update's duplicate message is open.
    m_ownerPanel->hide();
    ClearBoxes();
    ShowCurrent();
}

void FancierWindow::ClearBoxes()
{
    for (QLineEdit* box : m_fields)
        box->clear();
    // The empty boxes now count as unchanged, and the missing m_loaded means the next save has no
    // base record to check against.
    m_shown = {};
    m_loaded.reset();
}

bool FancierWindow::mayDropEdit()
{
    bool edited = false;
    // Box 0 is skipped because the user cannot edit it. The comparison is trimmed, so "Smith "
    // where "Smith" was shown does not count as an edit.
    for (int i = 1; i < 10; ++i)
        edited = edited || m_fields[i]->text().trimmed() != m_shown[size_t(i)].trimmed();
    return !edited ||
           AskYesNo(QStringLiteral("The changes to this fancier are not saved. Drop them ?"),
                    Translate(1));
}

void FancierWindow::reject()
{
    // Escape and the window frame ask the same question as Exit.
    if (mayDropEdit())
        QDialog::reject();
}

void FancierWindow::ShowCurrent()
{
    const auto record = m_list.current();
    // m_loaded follows the list even when there is no current record. The boxes and m_shown are
    // then left as they were.
    m_loaded = record;
    if (!record)
        return;
    const QString values[10] = {QString::number(record->id),
                                record->licence,
                                record->name,
                                record->adress,
                                record->zip,
                                record->city,
                                record->district,
                                record->telephone,
                                record->fax,
                                record->email};
    for (int i = 0; i < 10; ++i) {
        m_fields[i]->setText(values[i]);
        m_shown[size_t(i)] = values[i];
    }
}

FancierRecord FancierWindow::fromBoxes() const
{
    FancierRecord r;
    r.id = RoundToInt(NumberValue(m_fields[0]->text()));
    // fromBoxes reads these in box order 1 to 9.
    QString* fields[] = {&r.licence,  &r.name,      &r.adress, &r.zip,  &r.city,
                         &r.district, &r.telephone, &r.fax,    &r.email};
    for (int i = 0; i < 9; ++i)
        *fields[i] = m_fields[i + 1]->text();
    return r;
}

void FancierWindow::refuseLicence()
{
    Beep();
    MsgBox(Translate(24), MsgButtons::Ok, MsgIcon::Exclamation, Translate(23));
    m_fields[1]->setFocus();
}

void FancierWindow::cmdAction_Click(Action button)
{
    switch (button) {
    case Action::Exit:
        // Exit closes the window with accept, while the frame and Escape close it with reject.
        if (mayDropEdit())
            accept();
        break;
    case Action::New:
        // New empties the boxes but leaves the list and its position unchanged.
        if (!mayDropEdit())
            break;
        ClearBoxes();
        m_fields[1]->setFocus();
        break;
    case Action::Update:
        Update();
        break;
    case Action::Search: {
        const std::optional<QString> name = m_askText();
        if (!name)
            break;
        // Spaces are removed before the name-key search. The edit question comes only after a
        // fancier was found, since a failed search already reported itself and gave 0.
        const int id = SearchByNameKey(m_db, RemoveSpaces(*name));
        if (id > 0 && mayDropEdit()) {
            ClearBoxes();
            m_list.Open(id);
            ShowCurrent();
            m_fields[1]->setFocus();
        }
        break;
    }
    case Action::Delete: {
        // With no stored id in the box, or after a successful delete, the window closes.
        const int id = RoundToInt(NumberValue(m_fields[0]->text()));
        QString error;
        if (id > 0 && !DeleteFancier(m_db, id, &error)) {
            // Nothing was deleted (the answer was No, or the database refused): the fancier
            // stays on screen.
            if (!error.isEmpty())
                MsgBox(
                    QStringLiteral(
                        "The fancier was not deleted; he and his pigeons are still stored.\n\n") +
                        error,
                    MsgButtons::Ok, MsgIcon::Exclamation, Translate(21));
            break;
        }
        accept();
        break;
    }
    default:
        break;
    }
}

void FancierWindow::Update()
{
    QString licence = m_fields[1]->text();
    // The fancier window wants a licence (8 digits), as the licence rule has it.
    if (licence.trimmed().isEmpty() || !Licence::IsValid(licence) || licence != licence.trimmed()) {
        refuseLicence();
        return;
    }
    const FancierRecord record = fromBoxes();
    // record.id is passed so that the fancier's own stored licence does not count as a duplicate.
    if (!CheckDuplikaatLicence(m_db, licence, record.id)) {
        m_ownerPanel->setText(OwnerPanelText(m_db, m_fields[1]->text()));
        m_ownerPanel->show();
        Beep();
        MsgBox(Translate(22), MsgButtons::Ok, MsgIcon::Exclamation, Translate(23));
        m_ownerPanel->hide();
        m_fields[1]->setFocus();
        return;
    }
    QString error;
    bool changedElsewhere = false;
    // The base record goes to the conflict check only when it is the same fancier the boxes will
    // save. After New, or with no base, the save has nothing to compare with.
    const FancierRecord* loaded = m_loaded && m_loaded->id == record.id ? &*m_loaded : nullptr;
    int id = SaveFancier(m_db, record, &error, loaded, &changedElsewhere);
    if (id == 0 && changedElsewhere) {
        const MsgAnswer answer = AskSaveDiscard(
            QStringLiteral(
                "This fancier was changed elsewhere (on another PC or in another window) after "
                "this window showed him.\n\nSave: what this window shows goes over it.\n"
                "Discard: this window's changes are dropped and the stored fancier is shown.\n"
                "Cancel: nothing is saved; the window stays as it is."),
            Translate(23));
        if (answer == MsgAnswer::Discard) {
            // Discard reloads the stored fancier, and the boxes, m_shown and m_loaded take its
            // values.
            m_list.Open(record.id);
            ShowCurrent();
            return;
        }
        if (answer != MsgAnswer::Save)
            return;
        // No base record is passed, so this save skips the change check.
        id = SaveFancier(m_db, record, &error); // over it, as the user said
    }
    if (id == 0) {
        // The database refused: nothing was written, and the reason is shown with the text.
        // Text 27 is the Cancel button's caption too; this place says what happened.
        MsgBox(QStringLiteral("The fancier was not saved; the stored record is unchanged.\n\n") +
                   error,
               MsgButtons::Ok, MsgIcon::Exclamation, Translate(23));
        m_fields[1]->setFocus();
        return;
    }
    // The list is reopened at the saved id so that a new fancier takes his place in name-key
    // order. The stored values become the new base for the next save.
    m_list.Open(id);
    ShowCurrent();
    m_fields[1]->setFocus();
}

void FancierWindow::cmdPrevious_Click()
{
    if (m_list.isEmpty() || !mayDropEdit())
        return;
    // Moving back always leaves room forward, so Next is enabled again; Previous turns off once
    // MovePrevious reports false.
    m_cmdNext->setEnabled(true);
    if (!m_list.MovePrevious())
        m_cmdPrevious->setEnabled(false);
    ShowCurrent();
    m_fields[1]->setFocus();
}

void FancierWindow::cmdNext_Click()
{
    if (m_list.isEmpty() || !mayDropEdit())
        return;
    // This mirrors cmdPrevious_Click: Previous is enabled again, and Next turns off once MoveNext
    // reports false.
    m_cmdPrevious->setEnabled(true);
    if (!m_list.MoveNext())
        m_cmdNext->setEnabled(false);
    ShowCurrent();
    m_fields[1]->setFocus();
}

void FancierWindow::Text1_LostFocus(int index)
{
    // Only the licence box is checked here. The flag stops a nested check while refuseLicence
    // shows its message and puts the focus back.
    if (index != 1 || m_checkingLicence)
        return;
    QString licence = m_fields[1]->text();
    // Only characters other than digits are refused on leaving the box; length and emptiness are
    // left to Update.
    if (!HasNonDigit(licence))
        return;
    m_checkingLicence = true;
    refuseLicence();
    m_checkingLicence = false;
}

bool FancierWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_fields[1] && event->type() == QEvent::FocusOut) {
        // Leaving the box for another control; not a message box or menu taking the focus.
        // Exit and New always work: they ask whether the edit is to be dropped instead.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const QWidget* next = QApplication::focusWidget();
        const bool leaving =
            next == m_cmdAction[size_t(Action::Exit)] || next == m_cmdAction[size_t(Action::New)];
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !leaving)
            Text1_LostFocus(1);
    }
    // The event is never consumed here, so the focus still moves.
    return QDialog::eventFilter(watched, event);
}
