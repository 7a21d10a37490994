#pragma once

#include "language/TextTableModel.h"

#include <QDialog>

class QTableView;

// "Language PC-Soft": the program's own screen texts in a grid. A changed text shows in the
// windows opened afterwards, and in the menu once this window closes.
class ScreenTextsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ScreenTextsWindow(Database& db, QWidget* parent = nullptr);

private:
    TextTableModel m_texts;
    QTableView* m_grid;
};
