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
    void Command1_Click(int index);
    bool save();

    std::array<QRadioButton*, 4> m_option1{};
    std::array<QRadioButton*, 4> m_option2{};
    QCheckBox* m_check1 = nullptr;
    QComboBox* m_language = nullptr;
    QCheckBox* m_overwriteOwn = nullptr;
    void loadLanguage();
    QLineEdit* m_text1 = nullptr;
    QLineEdit* m_text2 = nullptr;
    Database& m_db;
    SettingsRow m_loaded; // as stored, to tell what was changed
};
