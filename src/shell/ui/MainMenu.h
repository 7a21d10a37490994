#pragma once

#include <QWidget>
#include <array>
#include <functional>

class QPushButton;

// The main menu: eight buttons stacked in index order, each opening one window.
class MainMenu : public QWidget
{
    Q_OBJECT
public:
    enum Button { Fancier = 0, Linking, Fleety, PcSoft, Valdar, Strings, Settings, Exit, Count };
    using Opener = std::function<void(QWidget* parent)>;

    explicit MainMenu(QWidget* parent = nullptr);

    // A button is offered only when its window exists in this build; without an opener it
    // stays greyed.
    void setOpener(int index, Opener opener);
    QPushButton* button(int index) const { return m_buttons.at(index); }
    // A club with a Fleety clock reaches the clock texts ("Fleety") and the string
    // generator; otherwise the first is greyed and the second hidden.
    void setFleetyTexts(bool offered);

Q_SIGNALS:
    void exitRequested();

private:
    void Form_Load();
    void Command1_Click(int index);
    void refreshEnabled();

    std::array<QPushButton*, Count> m_buttons{};
    std::array<Opener, Count> m_openers{};
    bool m_fleetyTexts = false;
};
