/*
 * A dialog that shows the pclanguage table in an editable grid with one Exit button. Each stored
 * change invalidates the program's translations. A refused change, or a failed read, is reported
 * in a message box titled with the window's title. No check is set on the model, so apart from the
 * control characters the model removes, any typed text is stored.
 */
#include "language/ui/ScreenTextsWindow.h"

#include "platform/MessageBox.h"
#include "shell/Translate.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

ScreenTextsWindow::ScreenTextsWindow(Database& db, QWidget* parent)
    : QDialog(parent), m_texts(db, QStringLiteral("pclanguage"))
{
    setObjectName(QStringLiteral("FrmPcSoft"));
    setWindowTitle(QStringLiteral("Language PC-Soft"));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(&m_texts);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("Command1"));
    exit->setAutoDefault(false);
    // The translated text replaces the literal caption.
    exit->setText(Translate(6));
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(exit, 0, Qt::AlignRight);
    resize(640, 520);

    // Every window asks the texts afresh once one has changed.
    connect(&m_texts, &TextTableModel::stored, this, [] { InvalidateTranslations(); });
    // The model has already reloaded the stored table by the time this message is shown.
    connect(&m_texts, &TextTableModel::failed, this, [this](const QString& why) {
        MsgBox(QStringLiteral("The text was not stored.\n\n") + why, MsgButtons::Ok,
               MsgIcon::Warning, windowTitle());
    });
    QString error;
    // If the read fails, the window still opens, with an empty grid.
    if (!m_texts.Load(&error))
        MsgBox(QStringLiteral("The screen texts cannot be read:\n\n") + error, MsgButtons::Ok,
               MsgIcon::Warning, windowTitle());
}
