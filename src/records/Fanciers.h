#pragma once

#include "platform/Database.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <optional>

// One fancier as the record window shows and saves him.
struct FancierRecord {
    int id = 0; // 0: not stored yet
    QString licence, name, adress, zip, city, district, telephone, fax, email;
};

// The active fanciers in the order of their name key, with a current one.
class FancierList
{
public:
    explicit FancierList(Database& db) : m_db(db) {}

    // Reloads the list and makes the wanted fancier current, or the first one.
    void Open(int wantedId);
    bool isEmpty() const { return m_ids.isEmpty(); }
    int count() const { return int(m_ids.size()); }
    int position() const { return m_position; }
    std::optional<FancierRecord> current() const;

    // Both return false when they ran past the end of the list and stayed on its last row.
    bool MovePrevious();
    bool MoveNext();

private:
    Database& m_db;
    QList<int> m_ids;
    int m_position = -1;
};

std::optional<FancierRecord> LoadFancier(Database& db, int id);

// True when the licence may be used by the fancier curr (0 for a new one).
bool CheckDuplikaatLicence(Database& db, const QString& lic, int curr);

// What the owner panel shows for a licence held by somebody else.
QString OwnerPanelText(Database& db, const QString& licence);

// Writes the record (a new row when its id is 0), with its name key and as active. Returns
// the fancier's id, or 0 when another fancier holds the licence or the database refused;
// then nothing has changed and error says why.
// With the record as it was loaded, a stored record changed meanwhile (another PC, another
// window) is not overwritten: 0, and changedElsewhere says why.
int SaveFancier(Database& db, const FancierRecord& record, QString* error = nullptr,
                const FancierRecord* loaded = nullptr, bool* changedElsewhere = nullptr);

// The first fancier whose name key starts with the text, compared in capitals. Reports a
// search that finds nobody and gives 0.
int SearchByNameKey(Database& db, const QString& text);

// The fanciers of the search window: by licence prefix (mode 0), name prefix (1) or number
// (2), in name-key order. The query is executed and positioned before its first row.
QSqlQuery SearchFanciers(Database& db, int mode, const QString& text);
