#pragma once

#include "Database.h"

#include <QTemporaryDir>
#include <memory>

// A club database in a temporary folder, opened through the start-up steps and made the
// program's ClubDb.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();

    QString path() const;
    Database& db();

private:
    QTemporaryDir m_dir;
    QString m_connection;
};

// A database of its own on the test server (PLOMAR_TEST_POSTGRES) named after it with the
// suffix, emptied: its location, for tests that must not meet another test's tables.
DatabaseLocation EmptyPostgresDatabase(const QString& suffix);
