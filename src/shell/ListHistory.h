#pragma once

#include "platform/Database.h"

#include <QList>
#include <QString>

// Earlier pigeon lists of each fancier. Every replace of a fancier's stored list (a save, a
// download, a restore) first keeps the list it replaces here, so a wrong save can be undone.
// The table backup still gets the one list of the last save, as it always did.
namespace ListHistory
{

// How many earlier lists are kept per fancier.
constexpr int Kept = 10;

struct SavedList {
    int generation = 0;
    QString saved; // when it was replaced, "yyyy-MM-dd HH:mm:ss"
    int pigeons = 0;
    int linked = 0; // pigeons with an El. band
};

// Within a transaction: the fancier's lists are this transaction's until it ends. Another
// PC replacing the same fancier's list waits for it; other fanciers' saves go on meanwhile.
Status LockFancier(Database& db, int fancierId);

// Keeps the fancier's stored list as a new generation (numbered per fancier), unless it is empty or
// the same as the newest one kept. Runs inside the caller's transaction, before the list is
// replaced, and locks the fancier (LockFancier) first.
Status KeepCurrent(Database& db, int fancierId);

// After the list was replaced, in the same transaction: when the new list is the same as
// the one just kept (a save without changes), that copy is no earlier list and goes; then
// only the newest Kept generations stay.
Status Settle(Database& db, int fancierId);

// "12 pigeons, 10 with an El. band, replaced on 2026-12-12 17:50:03".
QString Describe(const SavedList& list);

// The fancier's kept lists, newest first.
QList<SavedList> Lists(Database& db, int fancierId, QString* error = nullptr);

// Puts a kept list back in place of the stored one, which is kept in turn: one
// transaction, so on failure the stored list stays as it was.
Status Restore(Database& db, int fancierId, int generation);

} // namespace ListHistory
