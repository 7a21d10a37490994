#pragma once

#include "platform/Database.h"

#include <QByteArray>
#include <QStringList>

class PigeonGrid;
class Printer;

// The three header lines of a fancier (name and licence, address, zip, city and district),
// or an empty list when there is no such fancier; error is set when the database failed.
QStringList FancierHeaderLines(Database& db, int fancierId, QString* error = nullptr);

// Fills the grid with the fancier's pigeons not marked for deletion, sorted by year,
// country and band, followed by one empty numbered row. When the database fails the grid
// is left with its empty row and the failure comes back. state gets what the stored list
// looked like, for UpdateDatabase to tell whether it changed meanwhile.
Status LoadPigeonList(Database& db, int fancierId, PigeonGrid& grid, QByteArray* state = nullptr);
// What the fancier's stored list looks like now, as LoadPigeonList's state tells it.
QByteArray StoredListState(Database& db, int fancierId, QString* error = nullptr);

// Which rows a save stores. The clock must only get linked pigeons, so the window stores
// the complete, linked rows; plomar-cli keeps the unlinked ones unless told otherwise.
enum class SaveRule {
    LinkedOnly,   // a 10-character band and an 8-character electronic band
    KeepUnlinked, // also a 10-character band without an electronic band
};

// Rows that hold a federation or electronic band, are not marked "X", and would not be
// stored under the rule: the pigeons a save would drop.
int UnstoredRows(const PigeonGrid& grid, SaveRule rule = SaveRule::LinkedOnly);

// What a save of the grid would refuse (a chip that is no chip or another fancier's, a chip or
// a band twice), pigeon by pigeon; empty when the list can be stored.
QStringList ListFaults(Database& db, int fancierId, const PigeonGrid& grid,
                       SaveRule rule = SaveRule::LinkedOnly);

// Replaces the fancier's stored pigeons by the grid's rows that the rule stores (never one
// marked "X"). The old rows go into the list history and into backup; it is all one
// transaction, so on failure the old rows stay. With the state the list was loaded in, a
// list changed meanwhile (another PC, another window) is not overwritten: the save fails
// and changedElsewhere says why.
Status UpdateDatabase(Database& db, int fancierId, const PigeonGrid& grid,
                      SaveRule rule = SaveRule::LinkedOnly, const QByteArray& loadedState = {},
                      bool* changedElsewhere = nullptr);

// The printed list of the pigeon rows (empty rows left out): the header on every page, two
// pigeons a line, the page number at the foot of every page but the last.
void PrintPigeonList(Printer& printer, const QStringList& headerLines, const PigeonGrid& grid);
