#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;

// Picks a fancier by licence, name or number (SearchMode) while the user types; the
// choice comes back in SelectedFancierId and Cancelled.
class frmzoekliefhebber : public QDialog
{
    Q_OBJECT
public:
    explicit frmzoekliefhebber(QWidget* parent = nullptr);
    QSqlQueryModel* model() const { return m_model; }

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
};
