#pragma once

#include "platform/Database.h"
#include "shell/Translate.h"

#include <QTemporaryDir>
#include <memory>

// A club database in a temporary folder, opened through the start-up steps; its screen
// texts are the ones the windows show while it lives.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();

    QString path() const;
    Database& db();

private:
    QTemporaryDir m_dir;
    Database m_db;
    std::unique_ptr<ScreenTexts> m_texts;
};

// A database of its own on the test server (PLOMAR_TEST_POSTGRES) named after it with the
// suffix, emptied: its location, for tests that must not meet another test's tables.
DatabaseLocation EmptyPostgresDatabase(const QString& suffix);
