#pragma once

#include "transfer/TransferModels.h"
#include "transfer/ValdarTransfer.h"

#include <QDialog>
#include <QElapsedTimer>
#include <array>
#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;

// The transfer window of both programs: PLOMAR's frmkorvane and Korvane's main window. It
// shows a fancier, his pigeons, the badges and the combines; the transfers with the clock
// start from here.
class TransferWindow : public QDialog, private TransferView
{
    Q_OBJECT
public:
    // port: the serial port of the clock (PLOMAR: the one of the settings).
    TransferWindow(Database& db, const TransferNames& names, TransferForm::TextOf text,
                   QWidget* parent = nullptr, int port = 1);

    TransferForm& form() { return m_form; }
    PigeonModel& pigeons() { return m_pigeons; }
    // How a text is asked (Search, Add Combine) under a title naming what is asked: the
    // text, or nothing when the user cancelled. By default the input dialog, modally.
    void setAskText(std::function<std::optional<QString>(const QString& title)> ask)
    {
        m_askText = std::move(ask);
    }
    bool CancelRequested = false;

    void EnableControls();
    void DisableControls();

    // For the antenna buttons Korvane adds under the pigeon grid: they follow the busy state
    // of the window, and their work runs as a transfer does (only Cancel and Esc act).
    // An inert button (one that has no effect) is shown at the end and stays disabled.
    void addPigeonButtons(const QList<QPushButton*>& buttons, QPushButton* inert = nullptr);
    QTableView* pigeonGrid() const { return m_pigeonGrid; }
    QLabel* antennaLabel() const { return m_antennaLabel; }
    int port() const { return m_port; }
    void beginWork();
    void endWork();
    bool busy() const { return m_busy; }
    void showStatus(const QString& text) { SetStatus(text); }
    void showLinkedCount();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void TranslateCaptions();
    // The buttons of Command1 (the fancier), Command2 (the clock) and Command4 (the combines),
    // in their order on the window.
    enum class FancierButton { Previous, Next, New, Save, Exit, Search, Delete };
    enum class ClockButton { FromClock, ToClock, Cancel, Exit };
    enum class CombineButton { AddCombine, AddFancier, DeleteCombine };
    void Command1_Click(FancierButton button);
    void Command2_Click(ClockButton button);
    void Command4_Click(CombineButton button);
    void enableMoves();
    void showCurrent(bool loadPigeons = true);
    void ShowCombineMembers();
    void sendToClock();
    void receiveFromClock();
    void SetStatus(const QString& text) override;
    void SetProgress(int percent) override;
    void refreshStatus();
    int selectedCombine() const;
    void warn(const QString& text);
    bool mayDropFancierEdit();
    std::optional<QString> askText(const QString& title);

    TransferForm m_form;
    PigeonModel m_pigeons;
    BadgeModel m_badges;
    CombineModel m_combines;
    std::array<QGroupBox*, 4> m_frames{};
    std::array<QLineEdit*, 4> m_fancierBoxes{};
    std::array<QLabel*, 7> m_fancierLabels{};
    std::array<QPushButton*, 7> m_fancierButtons{};
    std::array<QPushButton*, 4> m_clockButtons{};
    std::array<QPushButton*, 3> m_combineButtons{};
    QList<QPushButton*> m_pigeonButtons;
    QBoxLayout* m_pigeonLayout = nullptr;
    QTableView* m_badgeGrid;
    QTableView* m_pigeonGrid;
    QTableView* m_combineGrid;
    QListWidget* m_members;
    QCheckBox* m_sendCombine;
    QCheckBox* m_checkVerify;
    QProgressBar* m_pbar;
    QLabel* m_antennaLabel;
    QLabel* m_status;
    QString m_statusText;
    QElapsedTimer m_statusSince;
    int m_port = 1;
    bool m_busy = false;
    std::function<std::optional<QString>(const QString& title)> m_askText;
    std::array<QString, 4> m_shownFields{}; // what the boxes showed before the user typed
};
