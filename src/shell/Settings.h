#pragma once

#include "platform/Database.h"

#include <QString>

// The clock types of the settings, in the order of their numbers.
namespace ClockType
{
enum : int { Omnira = 0, Fleety = 1, LittleValdor = 2, Valdar = 3 };
}

// The single row of table settings.
struct SettingsRow {
    bool exists = false; // false: the table holds no row yet
    int com = 0;         // 0 to 3: COM1 to COM4
    int protocol = 0;    // 0 to 3: Omnira, Fleety, Little Valdor, Valdar
    QString clubId = QStringLiteral(" ");
    QString club = QStringLiteral(" ");
    bool clubAntenna = false;
};

// A stored port or clock number outside 0 to 3 selects the first choice.
int ClampChoice(int value);

// Reads the first settings row; an empty table gives the defaults with exists = false.
SettingsRow ReadSettings(Database& db);
// Writes the row: a new row on an empty table, else the existing one.
Status SaveSettings(Database& db, const SettingsRow& row);
