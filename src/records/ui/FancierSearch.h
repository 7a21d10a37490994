#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;

class Database;

// Picks a fancier while the user types, by licence, name or number; the choice is the
// fancier's id, or nothing when the user left without one.
class FancierSearch : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Licence = 0, Name = 1, Number = 2 };
    FancierSearch(Database& db, Mode mode, QWidget* parent = nullptr);
    QSqlQueryModel* model() const { return m_model; }
    std::optional<int> chosen() const { return m_chosen; }
    // Opens the window and waits for the choice.
    static std::optional<int> Choose(Database& db, Mode mode, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void Form_Load();
    void RunQuery(ushort keyCode);
    void cmdAction_Click(int index);

    QLabel* m_label[2];
    QLineEdit* m_text1;
    QTableView* m_grid;
    QSqlQueryModel* m_model;
    QPushButton* m_buttons[2];
    QString m_mask;
    Database& m_db;
    Mode m_mode;
    std::optional<int> m_chosen;
};
