#pragma once

#include "korvane/AntennaLinking.h"

#include <QObject>
#include <array>

class QPushButton;
class TransferWindow;

// Korvane's four buttons under the pigeon grid: One, Continuous, Auto and Delete.
class AntennaButtons : public QObject, private AntennaView
{
    Q_OBJECT
public:
    explicit AntennaButtons(TransferWindow& window);
    // One antenna read waits this long (tests shorten it).
    void setReadLimit(int ms) { m_limitMs = ms; }

    // Command3, in its order under the grid.
    enum class Button { One, Continuous, Auto, Delete };
    void Command3_Click(Button button);

private:
    void ShowAntennaLabel(bool shown) override;
    void ShowPigeonRow(int row) override;
    void SetStatus(const QString& text) override;
    void ShowLinkedCount() override;
    void deletePigeon();
    AntennaRequest request() const;

    TransferWindow& m_window;
    std::array<QPushButton*, 4> m_command3{};
    int m_limitMs = 1000;
};
