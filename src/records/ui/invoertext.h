#pragma once

#include <QDialog>

class QLineEdit;

// The one-line input dialog: Enter with a text answers (InputText, Cancelled = false),
// Escape cancels (Cancelled = true). It does not reset either when it opens.
class invoertext : public QDialog
{
    Q_OBJECT
public:
    explicit invoertext(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    QLineEdit* m_txtRacepoint;
};
