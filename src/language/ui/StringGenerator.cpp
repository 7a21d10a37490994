/*
 * Builds the "Generate  strings" dialog and, when its button is pressed, writes a text table file
 * from the database into a folder. GenerateTextTable takes the file name from the second edit and
 * refuses any name that holds a path separator. It asks before replacing an existing file and
 * makes the folder. It then passes the first edit's text and the full path to
 * TextTableFile::GenerateTextTable and reports the Status in a message box. The folder starts as
 * TextTableFile::DefaultFolder(), and setFolder can change it before the button is pressed.
 */
#include "language/ui/StringGenerator.h"

#include "language/TextTableFile.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

StringGenerator::StringGenerator(Database& db, QWidget* parent)
    : QDialog(parent), m_db(db), m_folder(TextTableFile::DefaultFolder())
{
    setObjectName(QStringLiteral("frmstrings"));
    setWindowTitle(QStringLiteral("Generate  strings"));
    auto* label1 = new QLabel(QStringLiteral("Veld :"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_text1 = new QLineEdit(QStringLiteral("Text1"), this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    auto* label2 = new QLabel(QStringLiteral("Bestand"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    m_text2 = new QLineEdit(QStringLiteral("Text2"), this);
    m_text2->setObjectName(QStringLiteral("Text2"));
    m_command1 = new QPushButton(QStringLiteral("Generate"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    // With autoDefault off, the button does not become the dialog's default button when it gets
    // focus.
    m_command1->setAutoDefault(false);
    connect(m_command1, &QPushButton::clicked, this, &StringGenerator::GenerateTextTable);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label1, 0, 0);
    layout->addWidget(m_text1, 0, 1);
    layout->addWidget(label2, 1, 0);
    layout->addWidget(m_text2, 1, 1);
    layout->addWidget(m_command1, 2, 0, 1, 2, Qt::AlignLeft);
    m_text2->setMinimumWidth(160);
}

void StringGenerator::GenerateTextTable()
{
    const QString name = m_text2->text().trimmed();
    // Both separators are refused on every platform, so the file can only go straight into
    // m_folder, the folder the message names.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        MsgBox(QStringLiteral("Type a file name, not a path: the file goes into %1.")
                   .arg(QDir::toNativeSeparators(m_folder)),
               MsgButtons::Ok, MsgIcon::Warning, windowTitle());
        return;
    }
    const QString path = TextTableFile::PathFor(m_folder, name);
    // The replace question and the folder creation happen only when both edits hold text. With
    // either edit empty, the call below still runs, and its Status decides what is shown.
    if (!name.isEmpty() && !m_text1->text().trimmed().isEmpty()) {
        if (QFileInfo::exists(path) && !AskYesNo(QStringLiteral("%1 exists already. Replace it?")
                                                     .arg(QDir::toNativeSeparators(path)),
                                                 windowTitle()))
            return;
        QDir().mkpath(m_folder); // the documents' "uk" folder is made when missing
    }
    // The first edit's text is passed as typed, though only its trimmed form was tested above.
    const Status written = TextTableFile::GenerateTextTable(m_db, m_text1->text(), path);
    if (!written) {
        MsgBox(written.message, MsgButtons::Ok, MsgIcon::Warning, windowTitle());
        return;
    }
    MsgBox(QStringLiteral("The text table was written to %1").arg(QDir::toNativeSeparators(path)),
           MsgButtons::Ok, MsgIcon::Information, windowTitle());
}
