#pragma once

#include "platform/Database.h"

// Korvane's database: its fanciers, pigeons, badges, combines and screen texts under their
// Dutch names. Tables that exist stay as they are.
namespace KorvaneSchema
{

// The fancier, pigeon and badge tables, when missing.
Status CreateBaseTables(Database& db);
// "Combine" and "Taal", each when missing; an existing one keeps its fields. The text table
// gets every default text it lacks; the club's own texts are never altered.
Status EnsureCombineTable(Database& db);
Status EnsureTextTable(Database& db);
// All of the above: the tables a new Korvane database starts with.
Status CreateTables(Database& db);

// Opens Korvane's database at a location and creates what it lacks. A file that is not
// a database, or somebody else's database (tables, but no liefhebber), is refused and
// left as it was.
Database OpenKorvaneDatabase(const DatabaseLocation& where, QString* error);

} // namespace KorvaneSchema
