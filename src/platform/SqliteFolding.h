#pragma once

#include <QSqlDatabase>

// SQLite's LIKE made to ignore case for every letter, not only for A to Z, as Access and
// PostgreSQL's ILIKE do: installed on each SQLite connection the programs open.
void InstallCaseFolding(const QSqlDatabase& handle);
