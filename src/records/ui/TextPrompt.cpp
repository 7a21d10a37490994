/*
 * Asks for one line of text in a modal dialog whose box handles its own Enter and Escape. Ask
 * builds the dialog, runs it and returns answer(), which FancierWindow uses for its Search name.
 * Only Enter with text that is not blank sets m_answer and accepts the dialog.
 */
#include "records/ui/TextPrompt.h"

#include "shell/ui/KeyMask.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

TextPrompt::TextPrompt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("invoertext"));
    setWindowTitle(QString());
    m_txtRacepoint = new QLineEdit(this);
    m_txtRacepoint->setObjectName(QStringLiteral("txtRacepoint"));
    m_txtRacepoint->setFont(QFont(QStringLiteral("Arial"), 12));
    // At most 25 characters can be typed.
    m_txtRacepoint->setMaxLength(25);
    m_txtRacepoint->setMinimumWidth(280);
    m_txtRacepoint->installEventFilter(this);
    SelectAllOnFocus(m_txtRacepoint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_txtRacepoint);
}

bool TextPrompt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_txtRacepoint || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    // Escape (27) and Enter (13) are consumed here; every other key goes on to the box.
    switch (KeyCodeOf(static_cast<QKeyEvent*>(event))) {
    case 27:
        m_answer.reset();
        done(QDialog::Rejected);
        return true;
    case 13: {
        const QString typed = m_txtRacepoint->text().trimmed();
        if (!typed.isEmpty()) {
            m_answer = typed;
            done(QDialog::Accepted);
        }
        return true;
    }
    default:
        return false;
    }
}

// This leaves m_answer as it is; it is only ever set together with Accepted, so it is still empty
// here.
void TextPrompt::reject()
{
    // Closed by its frame: neither answer nor cancel.
    done(QDialog::Rejected);
}

std::optional<QString> TextPrompt::Ask(QWidget* parent, const QString& title)
{
    TextPrompt dialog(parent);
    dialog.setWindowTitle(title);
    dialog.exec();
    return dialog.answer();
}
