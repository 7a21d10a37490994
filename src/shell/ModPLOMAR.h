#pragma once

#include <QString>

#include "Database.h"

// PLOMAR's club database, opened at start-up.
namespace ModPLOMAR
{

inline QString DatabasePath;
inline Database ClubDb;

} // namespace ModPLOMAR
