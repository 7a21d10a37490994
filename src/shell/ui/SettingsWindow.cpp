/*
 * Settings dialog: builds two four-option radio frames, the club fields, a screen-language loader
 * and Exit/Update buttons, then Form_Load fills them from ReadSettings and keeps that row in
 * m_loaded. shown() reads the controls back into a SettingsRow. save() writes it with SaveSettings
 * and moves m_loaded forward only on success. reject() compares shown() with m_loaded to ask
 * before edits are dropped, and loadLanguage replaces the stored screen texts and retranslates
 * every top-level window.
 */
#include "shell/ui/SettingsWindow.h"

#include "platform/MessageBox.h"
#include "shell/DefaultTexts.h"
#include "shell/ScreenLanguages.h"
#include "shell/Translate.h"
#include "shell/ui/Captions.h"

#include "shell/Settings.h"
#include <QApplication>
#include <QComboBox>
#include <QLabel>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
// Four radio buttons in one exclusive QButtonGroup with ids 0 to 3, written into options so an
// array index equals the stored value; captions needs at least four entries.
QGroupBox* optionFrame(QWidget* parent, const QString& frameName, const QString& title,
                       const QString& name, const QStringList& captions,
                       std::array<QRadioButton*, 4>& options)
{
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(frameName);
    auto* layout = new QVBoxLayout(frame);
    auto* group = new QButtonGroup(frame);
    for (int i = 0; i < 4; ++i) {
        options[i] = new QRadioButton(captions.at(i), frame);
        // Object names follow the "<name>_<index>" form, for example "Option1_2" for COM3.
        options[i]->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        group->addButton(options[i], i);
        layout->addWidget(options[i]);
    }
    return frame;
}
} // namespace

SettingsWindow::SettingsWindow(Database& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("FrmSettings"));
    // Text 5 is the same number the main menu's Settings button is tagged with.
    setWindowTitle(Translate(5));

    auto* frames = new QHBoxLayout;
    frames->addWidget(optionFrame(this, QStringLiteral("Frame1"), QStringLiteral("COM - Settings"),
                                  QStringLiteral("Option1"),
                                  {QStringLiteral("COM1"), QStringLiteral("COM2"),
                                   QStringLiteral("COM3"), QStringLiteral("COM4")},
                                  m_port));
    frames->addWidget(optionFrame(this, QStringLiteral("Frame2"), QStringLiteral("Default - COM"),
                                  QStringLiteral("Option2"),
                                  {QStringLiteral("Omnira"), QStringLiteral("Fleety"),
                                   QStringLiteral("Little Valdor"), QStringLiteral("Valdar")},
                                  m_clockType));

    m_clubAntenna = new QCheckBox(QStringLiteral("Club - antenna"), this);
    m_clubAntenna->setObjectName(QStringLiteral("Check1"));
    SetTag(m_clubAntenna, 95);
    m_clubId = new QLineEdit(this);
    m_clubId->setObjectName(QStringLiteral("Text1"));
    m_club = new QLineEdit(this);
    m_club->setObjectName(QStringLiteral("Text2"));
    auto* fields = new QFormLayout;
    // The field labels are created empty; they get their captions only from texts 96 and 97 when
    // Form_Load translates.
    const int fieldTags[2] = {96, 97};
    QLineEdit* const boxes[2] = {m_clubId, m_club};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("LabelField%1").arg(i));
        SetTag(label, fieldTags[i]);
        fields->addRow(label, boxes[i]);
    }

    // The screen texts in one of the clubs' languages, loaded at once.
    auto* language = new QGroupBox(QStringLiteral("Screen language"), this);
    language->setObjectName(QStringLiteral("FrameLanguage"));
    SetTag(language, 90);
    m_language = new QComboBox(language);
    m_language->setObjectName(QStringLiteral("ComboLanguage"));
    // Each item's data holds the language code, which loadLanguage reads back with currentData.
    for (const QString& code : ScreenLanguages::Codes())
        m_language->addItem(ScreenLanguages::Name(code), code);
    m_overwriteOwn = new QCheckBox(QStringLiteral("Also over texts the club changed"), language);
    m_overwriteOwn->setObjectName(QStringLiteral("CheckOverwrite"));
    SetTag(m_overwriteOwn, 91);
    auto* load = new QPushButton(QStringLiteral("Load"), language);
    load->setObjectName(QStringLiteral("CommandLanguage"));
    SetTag(load, 92);
    // Without autoDefault, Enter in a text box does not press Load.
    load->setAutoDefault(false);
    connect(load, &QPushButton::clicked, this, &SettingsWindow::loadLanguage);
    auto* languageRow = new QHBoxLayout(language);
    languageRow->addWidget(m_language);
    languageRow->addWidget(m_overwriteOwn);
    languageRow->addWidget(load);

    auto* buttons = new QHBoxLayout;
    const char* captions[] = {"Exit", "Update"};
    // Exit carries the main menu's Exit text (6) and Update text 20; Button(i) maps 0 to Exit and
    // 1 to Save by the enum's order.
    const int buttonTags[] = {6, 20};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(QLatin1String(captions[i]), this);
        button->setObjectName(QStringLiteral("Command1_%1").arg(i));
        SetTag(button, buttonTags[i]);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { Command1_Click(Button(i)); });
        buttons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    // The frames are tagged by object name after optionFrame built them, and before Form_Load
    // translates, so their titles become texts 93 and 94.
    for (QGroupBox* frame : findChildren<QGroupBox*>()) {
        if (frame->objectName() == QLatin1String("Frame1"))
            SetTag(frame, 93);
        else if (frame->objectName() == QLatin1String("Frame2"))
            SetTag(frame, 94);
    }
    layout->addWidget(m_clubAntenna);
    layout->addLayout(fields);
    layout->addWidget(language);
    layout->addLayout(buttons);
    Form_Load();
}

void SettingsWindow::Form_Load()
{
    TranslateCaptions(this);
    // A current language missing from Codes() gives index -1, which leaves the combo with no
    // selection.
    m_language->setCurrentIndex(int(ScreenLanguages::Codes().indexOf(
        ScreenLanguages::Current(m_db, ScreenLanguages::Program::Plomar, DefaultScreenTexts()))));
    const SettingsRow row = ReadSettings(m_db);
    // row.com and row.protocol index the four-button arrays directly, so they must be 0 to 3.
    // m_loaded keeps the stored row for reject() to compare against.
    m_port[row.com]->setChecked(true);
    m_loaded = row;
    m_clockType[row.protocol]->setChecked(true);
    m_clubId->setText(row.clubId);
    m_club->setText(row.club);
    m_clubAntenna->setChecked(row.clubAntenna);
}

void SettingsWindow::Command1_Click(Button button)
{
    if (button == Button::Exit) {
        reject(); // asks first when something was changed
        return;
    }
    // Update closes the dialog only after a successful save; on failure save has shown the reason
    // and the dialog stays open.
    if (save()) {
        accept();
    }
}

void SettingsWindow::loadLanguage()
{
    const QString code = m_language->currentData().toString();
    ScreenLanguages::LoadReport report;
    const Status loaded =
        ScreenLanguages::Load(m_db, ScreenLanguages::Program::Plomar, DefaultScreenTexts(), code,
                              m_overwriteOwn->isChecked(), &report);
    if (!loaded) {
        MsgBox(QStringLiteral("The screen texts were not changed: %1").arg(loaded.message),
               MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Settings"));
        return;
    }
    // Every open window shows the new texts at once.
    InvalidateTranslations();
    for (QWidget* window : QApplication::topLevelWidgets())
        TranslateCaptions(window);
    // The window title is not a tagged control, so it is set again here.
    setWindowTitle(Translate(5));
    MsgBox(
        QStringLiteral("Screen texts in %1: %2").arg(ScreenLanguages::Name(code), report.summary()),
        MsgButtons::Ok, MsgIcon::Information, QStringLiteral("Settings"));
}

SettingsRow SettingsWindow::shown() const
{
    SettingsRow row;
    // A group with no checked button leaves SettingsRow's default for that field.
    for (int i = 0; i < 4; ++i) {
        if (m_port[i]->isChecked())
            row.com = i;
        if (m_clockType[i]->isChecked())
            row.protocol = i;
    }
    row.clubId = m_clubId->text();
    row.club = m_club->text();
    row.clubAntenna = m_clubAntenna->isChecked();
    return row;
}

void SettingsWindow::reject()
{
    // Exit, Esc or the window's close: what was typed is not dropped without a word.
    const SettingsRow now = shown();
    // The club texts are compared trimmed, so added or removed spaces alone do not count as a
    // change, although save stores them as typed.
    const bool edited = now.com != m_loaded.com || now.protocol != m_loaded.protocol ||
                        now.clubId.trimmed() != m_loaded.clubId.trimmed() ||
                        now.club.trimmed() != m_loaded.club.trimmed() ||
                        now.clubAntenna != m_loaded.clubAntenna;
    if (edited) {
        switch (AskSaveDiscard(QStringLiteral("The settings were changed and are not saved."),
                               QStringLiteral("Settings"))) {
        case MsgAnswer::Save:
            // A failed save keeps the dialog open, and so does any answer other than Save or
            // Discard.
            if (!save())
                return;
            break;
        case MsgAnswer::Discard:
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

bool SettingsWindow::save()
{
    const SettingsRow row = shown();
    const Status saved = SaveSettings(m_db, row);
    if (!saved)
        MsgBox(QStringLiteral("The settings cannot be saved: %1").arg(saved.message),
               MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Settings"));
    else
        m_loaded = row;
    return saved.ok;
}
