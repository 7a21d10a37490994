#pragma once

#include "shell/Settings.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Serial port, default clock type, club identity and club antenna.
class SettingsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsWindow(Database& db, QWidget* parent = nullptr);

    // Exit, Esc and closing the window ask before typed settings are dropped.
    void reject() override;

private:
    SettingsRow shown() const;
    void Form_Load();
    enum class Button { Exit, Save }; // Command1, in its order on the window
    void Command1_Click(Button button);
    bool save();

    std::array<QRadioButton*, 4> m_port{};
    std::array<QRadioButton*, 4> m_clockType{};
    QCheckBox* m_clubAntenna = nullptr;
    QComboBox* m_language = nullptr;
    QCheckBox* m_overwriteOwn = nullptr;
    void loadLanguage();
    QLineEdit* m_clubId = nullptr;
    QLineEdit* m_club = nullptr;
    Database& m_db;
    SettingsRow m_loaded; // as stored, to tell what was changed
};
