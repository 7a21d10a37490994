#pragma once

#include "records/Fanciers.h"

#include <QDialog>
#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// One fancier at a time: browse the active fanciers, add, save with the licence checks,
// find by name, delete with his pigeons.
class FancierWindow : public QDialog
{
    Q_OBJECT
public:
    // Opens at the fancier openAt (0: the first one).
    FancierWindow(Database& db, int openAt, QWidget* parent = nullptr);

    // How the name for Search is asked: the text, or nothing when the user cancelled. By
    // default the input dialog, modally.
    void setAskText(std::function<std::optional<QString>()> ask) { m_askText = std::move(ask); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void Form_Load();
    // The buttons of cmdAction, in their order on the window.
    enum class Action { Exit, New, Update, Search, Delete };
    void cmdAction_Click(Action button);
    void cmdPrevious_Click();
    void cmdNext_Click();
    void Text1_LostFocus(int index);
    void ClearBoxes();
    void ShowCurrent();
    void Update();
    void refuseLicence();
    FancierRecord fromBoxes() const;
    // True when the boxes hold nothing unsaved, or the user drops what they hold.
    bool mayDropEdit();

    FancierList m_list;
    std::array<QLineEdit*, 10> m_fields{};
    std::array<QLabel*, 10> m_fieldLabels{};
    std::array<QPushButton*, 5> m_cmdAction{};
    QPushButton* m_cmdPrevious = nullptr;
    QPushButton* m_cmdNext = nullptr;
    QLabel* m_ownerPanel = nullptr;
    bool m_checkingLicence = false;
    std::array<QString, 10> m_shown{};     // what the boxes showed before the user typed
    std::optional<FancierRecord> m_loaded; // the stored record they were filled from
    std::function<std::optional<QString>()> m_askText;
    Database& m_db;
    int m_openAt = 0;
};
