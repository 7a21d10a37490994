/*
 * Builds the main menu: a title and one button per Button value, each running the opener set for
 * it, with Exit closing the window and emitting exitRequested. Which buttons are enabled is
 * recomputed whenever an opener or the Fleety flag changes. Captions come from the screen texts at
 * load and again after each opener returns.
 */
#include "shell/ui/MainMenu.h"

#include "shell/ui/Captions.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MainMenu::MainMenu(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmLogo"));
    setWindowTitle(QStringLiteral("PLOMAR"));

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("PLOMAR"), this);
    title->setObjectName(QStringLiteral("LabelTitle"));
    QFont big = title->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    // Form captions; the tagged ones are replaced by their screen texts at load.
    const char* captions[Count] = {"Fancier", "Linking",          "Fleety",   "Pc-Soft",
                                   "Valdar",  "Generate strings", "Settings", "Exit"};
    // A 0 leaves the button untagged, so Valdar and "Generate strings" keep their captions as
    // written here.
    const int tags[Count] = {1, 2, 3, 4, 0, 0, 5, 6};
    for (int i = 0; i < Count; ++i) {
        auto* button = new QPushButton(QLatin1String(captions[i]), this);
        button->setObjectName(QStringLiteral("Command1_%1").arg(i));
        button->setMinimumWidth(220);
        if (tags[i] > 0)
            SetTag(button, tags[i]);
        // The index is captured by value, so each button reports its own position.
        connect(button, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    // The string generator stays hidden until setFleetyTexts(true).
    m_buttons[Strings]->setVisible(false);
    Form_Load();
}

void MainMenu::Form_Load()
{
    TranslateCaptions(this);
    refreshEnabled();
}

void MainMenu::setOpener(int index, Opener opener)
{
    if (index < 0 || index >= Count)
        return;
    m_openers[index] = std::move(opener);
    refreshEnabled();
}

void MainMenu::setFleetyTexts(bool offered)
{
    m_fleetyTexts = offered;
    m_buttons[Strings]->setVisible(offered);
    refreshEnabled();
}

void MainMenu::refreshEnabled()
{
    // Exit is always enabled; Fleety also needs the Fleety flag; every button needs an opener. A
    // hidden Strings button may still be enabled.
    for (int i = 0; i < Count; ++i)
        m_buttons[i]->setEnabled(i == Exit ||
                                 ((i != Fleety || m_fleetyTexts) && bool(m_openers[i])));
}

void MainMenu::Command1_Click(int index)
{
    if (index == Exit) {
        close();
        Q_EMIT exitRequested();
        return;
    }
    // Indices from Exit upward are rejected here, so Count and beyond never reach the opener
    // array.
    if (index < 0 || index >= Exit || !m_openers[index])
        return;
    m_openers[index](this);
    TranslateCaptions(this); // a screen text may have changed meanwhile
}
