#pragma once

#include "platform/Database.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Generate  strings": the clock texts written as the text table file of the clock's
// firmware, into a folder of the user's documents.
class StringGenerator : public QDialog
{
    Q_OBJECT
public:
    explicit StringGenerator(Database& db, QWidget* parent = nullptr);
    void setFolder(const QString& folder) { m_folder = folder; }

private:
    void GenerateTextTable();

    Database& m_db;
    QString m_folder;
    QLineEdit* m_text1;
    QLineEdit* m_text2;
    QPushButton* m_command1;
};
