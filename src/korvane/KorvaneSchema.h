#pragma once

#include "Database.h"

// Korvane's database: its fanciers, pigeons, badges, combines and screen texts under their
// Dutch names. Tables that exist stay as they are.
namespace KorvaneSchema {

Status CreateTables(Database& db);

} // namespace KorvaneSchema
