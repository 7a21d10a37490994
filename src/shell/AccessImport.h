#pragma once

#include "platform/Database.h"
#include "platform/TableSource.h"

#include <QStringList>
#include <functional>

// A program's database filled from the tables of the older program's file: every table the
// program knows, field names matched without regard to case or surrounding spaces. What the
// file lacks, and what it has that the program does not know, is reported, not fatal. All in
// one transaction: an import that fails leaves the database as it was.
namespace AccessImport
{

// The tables each program takes, in the order they are filled.
QStringList PlomarTables();
QStringList KorvaneTables();

struct TableReport {
    QString table, source;
    int rows = 0;
    QStringList missingFields; // the program's fields the file's table lacks (left empty)
    QStringList unknownFields; // the file's fields the program does not know (not read)
};
struct Report {
    QList<TableReport> tables;
    QStringList missingTables;  // the program's tables the file lacks (left as they were)
    QStringList sharedLicences; // licences more than one imported fancier holds
    QStringList notChips;       // El. bands that are no chip (the first 20)
    QStringList sharedChips;    // chips more than one pigeon carries (the first 20)
    QString summary() const;
};

// Fills the database, which must hold no fancier yet (ownTable is empty): an import makes a
// new database, it does not merge. progress tells the table and the rows read so far.
Status Import(TableSource& source, Database& db, const QStringList& tables, const QString& ownTable,
              Report* report,
              const std::function<void(const QString& table, int rows)>& progress = {});

} // namespace AccessImport
