#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;

// The one-line input dialog: Enter with a text answers it (trimmed); Escape or closing its
// frame leaves it without an answer. Enter on a blank text does nothing.
class TextPrompt : public QDialog
{
    Q_OBJECT
public:
    explicit TextPrompt(QWidget* parent = nullptr);
    // The text typed, once the dialog was answered; nothing while it runs or when cancelled.
    std::optional<QString> answer() const { return m_answer; }
    // Opens the dialog and waits for its answer.
    static std::optional<QString> Ask(QWidget* parent, const QString& title = QString());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    QLineEdit* m_txtRacepoint;
    std::optional<QString> m_answer;
};
