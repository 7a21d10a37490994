#pragma once

#include "language/LanguageUpload.h"
#include "language/TextTableModel.h"

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QTableView;

// "Language Module Fleety": the clock's texts in a grid, and Update Fleety, which sends them
// all to the clock.
class ClockTextsWindow : public QDialog, private LanguageView
{
    Q_OBJECT
public:
    explicit ClockTextsWindow(Database& db, QWidget* parent = nullptr);
    // How the texts are paced on the line (tests make it quicker).
    void setPace(const LanguagePace& pace) { m_pace = pace; }
    bool running() const { return m_running; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    enum class Button { Exit, UpdateFleety, Cancel }; // Command1, in its order on the window
    void Command1_Click(Button button);
    void SetProgress(const QString& line) override;
    void SetCancellable(bool can) override;
    // Cancel, Esc or closing while the upload runs: the upload is asked to stop, where it
    // can stop.
    void askStop();

    Database& m_db;
    TextTableModel m_texts;
    QTableView* m_grid;
    std::array<QPushButton*, 3> m_buttons{};
    QLabel* m_progress;
    LanguagePace m_pace;
    bool m_running = false;
    bool m_cancellable = true;
    bool m_stopAsked = false;
};
