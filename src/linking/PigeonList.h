#pragma once

#include "Database.h"

#include <QStringList>

class PigeonGrid;
class Printer;

// The three header lines of a fancier (name and licence, address, zip, city and district),
// or an empty list when there is no such fancier.
QStringList FancierHeaderLines(Database& db, int fancierId);

// Fills the grid with the fancier's pigeons not marked for deletion, sorted by year,
// country and band, followed by one empty numbered row.
void LoadPigeonList(Database& db, int fancierId, PigeonGrid& grid);

// Replaces the fancier's stored pigeons by the grid's complete rows (a 10-character band,
// an 8-character electronic band, not marked "X"). The old rows are copied into backup
// first; the rewrite is one transaction, so on failure the old rows stay.
Status UpdateDatabase(Database& db, int fancierId, const PigeonGrid& grid);

// The printed list: the header on every page, two pigeons a line, page numbers.
void PrintPigeonList(Printer& printer, const QStringList& headerLines, const PigeonGrid& grid);
