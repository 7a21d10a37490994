#pragma once

#include "platform/Database.h"

// A few fanciers with pigeons for a demonstration, written only into a database that has no
// fancier yet.
Status SeedDemoData(Database& db);
