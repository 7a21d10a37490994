#pragma once

#include "linking/ClockTransfer.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "platform/ui/PrintPreview.h"
#include "shell/ChosenFancier.h"
#include "shell/ListHistory.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class PigeonGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

// Links federation bands to the chips read at the antenna, generates band runs, saves the
// list with a backup and prints it.
class LinkingWindow : public QDialog, private ClockView
{
    Q_OBJECT
public:
    // The window shows the chosen fancier, and a fancier chosen here stays chosen after it.
    LinkingWindow(Database& db, ChosenFancier& chosen, QWidget* parent = nullptr);

    PigeonGrid* grid() const { return m_grid; }
    // How a fancier is searched by licence (0), name (1) or number (2): his id, or nothing
    // when none was chosen. By default the search window.
    void setSearch(std::function<std::optional<int>(int mode)> search)
    {
        m_search = std::move(search);
    }
    // What printing does with the list; by default a preview from which it is printed.
    void setPrint(std::function<void(const PrintJob&)> print) { m_print = std::move(print); }
    // Which earlier list Restore puts back (its generation, 0 for none); by default a
    // choice of the kept lists, newest first.
    void setChooseList(std::function<int(const QList<ListHistory::SavedList>&)> choose)
    {
        m_chooseList = std::move(choose);
    }
    bool isBusy() const { return m_busy; }
    // The grid differs from the list as it was loaded or last saved.
    bool hasUnsavedChanges() const;
    void setChooseFile(std::function<QString(bool save)> choose)
    {
        m_chooseFile = std::move(choose);
    }

    // Shows the chosen fancier: his header and his list.
    void ShowChosenFancier();
    // A download stored this fancier's list: he becomes the chosen one and is shown.
    void ShowFancier(int fancierId) override;
    void DisableButtons();
    void EnableButtons();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    enum class Activity { Idle, Reading, Clock };

    void Form_Load();
    // The buttons of Command2, in their order on the window.
    enum class Button {
        SingleBand,
        MultipleBands,
        GenerateBands,
        UpdateDatabase,
        Cancel,
        UpdateClock,
        ReadClock,
        Exit
    };
    // The searches of Command1: by licence, name or number (the search window's modes).
    void Command1_Click(int searchMode);
    void Command2_Click(Button button);
    void restoreList();
    void exportList();
    void importList();
    bool saveList();
    bool reloadList();
    bool confirmLeavingList();
    void showNoFancier(const QString& why);
    static QList<QStringList> contentOf(const PigeonGrid& grid);
    QList<QStringList> gridContent() const { return contentOf(*m_grid); }
    void SetStatus(const QString& text) override;
    void SetWaitStatus(const QString& text) override;
    void refreshStatus();
    MsgAnswer askChangedElsewhere();
    void selectClockType();

    Database& m_db;
    ChosenFancier& m_chosen;
    bool m_stopAsked = false; // Cancel during a reading or a clock conversation
    PigeonGrid* m_grid;
    QTableView* m_view;
    QLabel* m_title;
    std::array<QLabel*, 3> m_header{};
    QLabel* m_status;
    std::array<QPushButton*, 3> m_searchButtons{};
    std::array<QPushButton*, 8> m_buttons{};
    QCheckBox* m_printAfterSave;
    QCheckBox* m_checkVerify = nullptr;
    std::array<QLabel*, 2> m_generateLabels{};
    std::array<QLineEdit*, 2> m_generateRange{};
    std::array<QRadioButton*, 4> m_clockType{};
    std::array<QRadioButton*, 3> m_uploadChoice{};
    QPushButton* m_cmdRestore;
    QPushButton* m_cmdExport = nullptr;
    QPushButton* m_cmdImport = nullptr;
    // Which file (save: one to write); empty when the user cancels. Tests answer it.
    std::function<QString(bool save)> m_chooseFile;
    bool m_busy = false;
    bool m_leaving = false;
    Activity m_activity = Activity::Idle;
    int m_shownFancier = 0;             // whose header and list the window shows
    QList<QStringList> m_loadedContent; // the list as loaded or last saved
    QByteArray m_loadedState;           // the stored list as it was then
    QString m_statusText;
    bool m_statusWaits = false; // the status tells of a wait: the seconds are counted
    QElapsedTimer m_statusSince;
    std::function<std::optional<int>(int mode)> m_search;
    std::function<void(const PrintJob&)> m_print;
    std::function<int(const QList<ListHistory::SavedList>&)> m_chooseList;
};
