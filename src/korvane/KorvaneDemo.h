#pragma once

#include "platform/Database.h"

// Two fanciers, the first with five pigeons waiting for their chips, put into a Korvane
// database that has no fancier yet (the demo of scripts/run).
Status SeedKorvaneDemo(Database& db);
