/*
 * A dialog that shows the language table in an editable grid. Edits go through a check that the
 * clock's code page can encode them. Update Fleety runs UploadLanguage inside the click, with this
 * window as its LanguageView. Three flags work together. m_running blocks a second run and turns
 * Cancel, Esc and closing into askStop. m_cancellable is set by the upload through SetCancellable.
 * m_stopAsked is set only when both of the others allow it, and the link reads it through its stop
 * test.
 */
#include "language/ui/ClockTextsWindow.h"

#include "platform/MessageBox.h"
#include "platform/junior/AnsiText.h"
#include "shell/Settings.h"
#include "shell/ui/Captions.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

ClockTextsWindow::ClockTextsWindow(Database& db, QWidget* parent)
    : QDialog(parent), m_db(db), m_texts(db, QStringLiteral("language"))
{
    setObjectName(QStringLiteral("FrmTaal"));
    setWindowTitle(QStringLiteral("Language Module Fleety"));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(&m_texts);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("Label1"));
    const char* const captions[3] = {"Exit", "Update Fleety", "Cancel"};
    const int tags[3] = {6, 28, 27};
    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QLatin1String(captions[i]), this);
        b->setObjectName(QStringLiteral("Command1_%1").arg(i));
        b->setAutoDefault(false);
        SetTag(b, tags[i]);
        // The index i is also the Button value, so the captions, the tags and the enum must keep
        // the order Exit, Update Fleety, Cancel.
        connect(b, &QPushButton::clicked, this, [this, i] { Command1_Click(Button(i)); });
        buttons->addWidget(b);
        m_buttons[size_t(i)] = b;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(640, 480);

    TranslateCaptions(this);
    connect(&m_texts, &TextTableModel::failed, this, [](const QString& why) {
        MsgBox(QStringLiteral("The text was not stored.\n\n") + why, MsgButtons::Ok,
               MsgIcon::Warning, QStringLiteral("Language Module Fleety"));
    });
    QString error;
    if (!m_texts.Load(&error))
        MsgBox(QStringLiteral("The clock texts cannot be read:\n\n") + error, MsgButtons::Ok,
               MsgIcon::Warning, windowTitle());
    // Cancel is enabled only while an upload runs.
    m_buttons[2]->setEnabled(false); // nothing to cancel yet
    // A clock text holds only characters the clock can show.
    m_texts.setCheck([](const QString& text) {
        QString bad;
        AnsiText::Encode(text, &bad);
        return bad.isEmpty() ? QString() : QStringLiteral("The clock cannot show %1.").arg(bad);
    });
}

void ClockTextsWindow::SetProgress(const QString& line)
{
    m_progress->setText(line);
}

void ClockTextsWindow::SetCancellable(bool can)
{
    // A false value also makes askStop ignore requests until the upload makes it true again.
    m_cancellable = can;
    m_buttons[2]->setEnabled(can);
    m_buttons[2]->setToolTip(
        can ? QString()
            : QStringLiteral("The texts go out to their end, as the clock expects them all."));
}

void ClockTextsWindow::Command1_Click(Button button)
{
    switch (button) {
    case Button::Exit:
        close();
        break;
    case Button::UpdateFleety: {
        // UploadLanguage lets events run while it waits, so a second click can arrive during a
        // run. This flag stops a nested upload.
        if (m_running)
            return; // one upload at a time
        // An edit still open in the grid is stored before the texts are read.
        m_grid->setCurrentIndex(QModelIndex());
        m_running = true;
        m_buttons[0]->setEnabled(false);
        m_buttons[1]->setEnabled(false);
        m_buttons[2]->setEnabled(true);
        // While the upload runs, the texts cannot be edited, so what is sent matches what is
        // shown.
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Both flags are reset for each run, so a stop asked in an earlier run does not carry
        // over.
        m_stopAsked = false;
        m_cancellable = true;
        // The link calls the stop test on each check, so a later askStop reaches it.
        ClockLink link(ClockLink::PortOfSettings(ReadSettings(m_db)),
                       [this] { return m_stopAsked; });
        // The result is not used, because every outcome other than Sent has already told the user
        // why.
        UploadLanguage(m_db, link, *this, m_pace);
        // Restores the edit triggers and the buttons to their state before the run.
        m_grid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
        m_buttons[0]->setEnabled(true);
        m_buttons[1]->setEnabled(true);
        m_buttons[2]->setEnabled(false);
        m_running = false;
        break;
    }
    case Button::Cancel:
        askStop();
        break;
    default:
        break;
    }
}

void ClockTextsWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_running) {
        askStop(); // Esc cancels what is running; it does not close
        return;
    }
    // When no upload runs, Esc gets the dialog's default handling.
    QDialog::keyPressEvent(event);
}

void ClockTextsWindow::reject()
{
    // Asks the upload to stop and leaves the dialog open.
    if (m_running) {
        askStop();
        return;
    }
    QDialog::reject();
}

void ClockTextsWindow::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        askStop(); // the upload ends first; then the window may close
        event->ignore();
        return;
    }
    // When no upload runs, the window closes as usual.
    QDialog::closeEvent(event);
}

void ClockTextsWindow::askStop()
{
    // While the texts go out a stop would cut the clock's stream: it is not taken.
    if (m_running && m_cancellable)
        m_stopAsked = true;
}
