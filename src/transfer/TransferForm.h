#pragma once

#include "platform/Database.h"
#include "transfer/TransferNames.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The fancier boxes of the transfer window.
struct FancierFields {
    QString name, address, town, licence;
};

// The transfer window's state and operations, without a window: the fancier list and its
// buttons, the entry rules of the pigeon grid, the linked count and the combines. Written
// once against the names of either program's database.
class TransferForm
{
public:
    using TextOf = std::function<QString(int)>;
    TransferForm(Database& db, const TransferNames& names, TextOf text);

    Database& db() const { return m_db; }
    const TransferNames& names() const { return m_names; }
    QString text(int number) const { return m_text(number); }

    // The current fancier; 0 and " " when there is none (an empty table, after New).
    int SelectedFancierId = 0;
    QString SelectedFancierName = QStringLiteral(" ");
    // What the pigeon grid last took, to fill and complete the next entries.
    QString EntryCountry, EntryYear, EntryBand;

    // The fanciers in the window's order; with id < 1 the first becomes current, else the
    // one with that id. False with the database's message when it cannot be read.
    bool LoadFancierList(int id, QString* error = nullptr);
    bool hasFanciers() const { return !m_ids.isEmpty(); }
    // The current fancier is the first or the last of the list (or there is none).
    bool atFirst() const { return m_position <= 0; }
    bool atLast() const { return m_position < 0 || m_position >= m_ids.size() - 1; }
    // The current record's fields (" " for what is empty) and id, or empty ones.
    FancierFields FillFancierFields() const;
    int currentId() const;

    // Previous and Next: false when they ran past the end and stayed on the last record
    // (the window disables the button then). Nothing happens with no fancier.
    bool Previous();
    bool Next();
    void New();
    // Writes the boxes into the current fancier, or a new one after New. A name is needed,
    // unless blankName allows a name of blanks (a fancier read from the clock without one).
    Status Save(const FancierFields& fields, bool blankName = false);
    // The first fancier whose name begins with the text (case-insensitive, wildcards plain).
    // Not found: a warning, and nothing changes.
    bool Search(const QString& text);
    // Asks, then deletes the current fancier (in Korvane with his pigeons); the next one
    // becomes current, or none. False when nothing was deleted (No, or the database refused:
    // then error says why).
    bool Delete(QString* error = nullptr);

    // The current fancier's pigeons with an electronic band, and the line that shows it.
    int LinkedCount() const;
    QString LinkedCountText() const;

    // Entry rules of the pigeon grid, applied to the text of a cell the user leaves.
    QString LeaveCountry(const QString& typed);
    QString LeaveYear(const QString& typed);
    QString LeaveBand(const QString& typed);
    QString LeaveSex(const QString& typed) const;
    QString SexMark() const;

    // Combines, by their numbers: names need not be unique.
    struct Combine {
        int id = 0;
        QString name;
    };
    QList<Combine> Combines(QString* error = nullptr) const;
    // A new combine: the next id, the typed name cut to 20 or "Combine  <id>".
    Status AddCombine(const QString& typed);
    enum class Joined { Added, Full, AlreadyIn, NoSuchCombine, NoFancier, Failed };
    // The current fancier into the first free place of the combine.
    Joined AddFancierToCombine(int combine, QString* error = nullptr);
    Status DeleteCombine(int combine);
    // The names of the combine's members; found is false when there is no such combine.
    QStringList CombineMembers(int combine, bool* found) const;

private:
    void takeCurrent();
    QString fancierName(int id) const;

    Database& m_db;
    const TransferNames& m_names;
    TextOf m_text;
    QList<int> m_ids;
    int m_position = -1;
};
