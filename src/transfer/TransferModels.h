#pragma once

#include "transfer/TransferForm.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QList>
#include <QVariantList>

// The current fancier's pigeons as the transfer window's grid edits them: columns owner,
// country, year, federation band, electronic band, sex, and one empty row at the end for a
// new pigeon. Every change goes to the database at once, one row at a time.
class PigeonModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Owner = 0, Country, Year, Band, ElBand, Sex, Columns };

    PigeonModel(TransferForm& form, QObject* parent = nullptr);

    // LoadPigeons: the grid shows the fancier's pigeons, or nothing for fancier 0.
    bool Load(int fancierId, QString* error = nullptr);
    int fancierId() const { return m_fancier; }
    // The stored pigeons (a pigeon being entered, not stored yet, is not one).
    int pigeons() const { return int(m_rows.size()) - (m_pending ? 1 : 0); }
    QString cell(int row, int column) const;
    // The user leaves a cell. A typed cell took its column's rule as it was typed and a
    // cell passed through is never written; the empty band of the pigeon being entered
    // becomes the next band, and the pigeon is stored.
    bool LeaveCell(int row, int column);
    // The user leaves a row: a pigeon being entered without a band (never stored) goes.
    void LeaveRow(int row);
    // A chip read at the antenna becomes the row's electronic band, exactly as read. False
    // (and failed) when the pigeon is no longer stored as the grid shows it.
    bool StoreChip(int row, const QString& code);
    QString lastError() const { return m_error; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

Q_SIGNALS:
    // A change could not be stored; the grid shows the stored list again.
    void failed(const QString& why);
    // A typed value was not taken (not a chip, a chip already in the list).
    void refused(const QString& why);

private:
    QString field(int column) const;
    bool put(int row, int column, const QString& typed);
    QString ruled(int column, const QString& typed);
    static bool sameRow(const QVariantList& a, const QVariantList& b);
    QString chipRefusal(int row, const QString& chip) const;
    QString bandRefusal(int row) const;
    bool store(int row, const QVariantList& before);
    bool write(int row, const QVariantList& before);
    bool commit(int row, const QVariantList& before);
    bool reread(int row, const QStringList& columns, const QVariantList& values);
    bool fail(const QString& why);
    bool isPending(int row) const;
    void keepSexCell(int row);
    bool storePending(int row);
    void dropPending();

    TransferForm& m_form;
    QStringList m_fields; // every field of the pigeon table, in the table's order
    QList<QVariantList> m_rows;
    int m_fancier = 0;
    QString m_error;
    bool m_pending = false; // the last row is a pigeon being entered, stored once it has a band
};

// The club's badges: shown with ten digits, changed in place, never added or removed.
class BadgeModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    BadgeModel(TransferForm& form, QObject* parent = nullptr);
    bool Load(QString* error = nullptr);
    // The badge as the grid shows it: ten digits when it is a number.
    static QString Shown(const QVariant& badge);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void failed(const QString& why);

private:
    TransferForm& m_form;
    QList<QPair<int, QVariant>> m_rows; // id, badge
};

// The combines by name; a row can be deleted, not added or renamed.
class CombineModel : public QAbstractListModel
{
    Q_OBJECT
public:
    CombineModel(TransferForm& form, QObject* parent = nullptr);
    bool Load(QString* error = nullptr);
    QString name(int row) const { return m_rows.value(row).name; }
    int id(int row) const { return m_rows.value(row).id; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    TransferForm& m_form;
    QList<TransferForm::Combine> m_rows;
};
