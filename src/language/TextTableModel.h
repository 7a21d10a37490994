#pragma once

#include "platform/Database.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVariantList>
#include <functional>

// A text table (the clock's texts, or the program's own screen texts) as its grid shows
// it: id, Default, Other, in the order of the ids. Texts of existing rows change in place,
// each change stored at once; rows are neither added nor removed.
class TextTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Id = 0, Default, Other, Columns };
    TextTableModel(Database& db, const QString& table, QObject* parent = nullptr);

    bool Load(QString* error = nullptr);
    // A typed text the check finds fault with (it says why) is not stored.
    void setCheck(std::function<QString(const QString&)> check) { m_check = std::move(check); }
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // A change was stored.
    void stored();
    // A change could not be stored; the grid shows the stored table again.
    void failed(const QString& why);

private:
    Database& m_db;
    QString m_table;
    QList<QVariantList> m_rows; // id, default, other as stored
    std::function<QString(const QString&)> m_check;
};
