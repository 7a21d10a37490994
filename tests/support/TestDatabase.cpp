/*
 * Gives each test a fresh club database and makes its screen texts the installed ones.
 * EmptyPostgresDatabase gives the same isolation on a shared server.
 */
#include "TestDatabase.h"

#include "platform/MessageBox.h"
#include "shell/ClubSchema.h"
#include "shell/Translate.h"

#include <QDir>
#include <QtTest>

TestDatabase::TestDatabase()
{
    QString error;
    m_db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path()), &error);
    // A database that does not open stops the whole test run through qFatal.
    if (!m_db.isOpen())
        qFatal("test database: %s", qPrintable(error));
    m_texts = std::make_unique<ScreenTexts>(m_db);
    ScreenTexts::Install(m_texts.get());
    // Clears the record of shown messages so the test sees only its own.
    MessageBoxes::reset();
}

TestDatabase::~TestDatabase()
{
    // Only our own: a newer TestDatabase may show its texts by now.
    if (ScreenTexts::Installed() == m_texts.get())
        ScreenTexts::Install(nullptr);
    m_db.close();
}

QString TestDatabase::path() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("PLOMAR.db"));
}

Database& TestDatabase::db()
{
    return m_db;
}

DatabaseLocation EmptyPostgresDatabase(const QString& suffix)
{
    DatabaseLocation where = DatabaseLocation::parse(qEnvironmentVariable("PLOMAR_TEST_POSTGRES"));
    QString error;
    {
        Database server = Database::open(where, &error);
        server.exec(
            QStringLiteral("CREATE DATABASE %1_%2").arg(where.name, suffix)); // there already: fine
        server.close();
    }
    where.name += QLatin1Char('_') + suffix;
    // With name "plomar" and suffix "import", this connects to "plomar_import". Its public schema
    // is dropped and made again, so no table from an earlier run remains.
    Database own = Database::open(where, &error);
    if (!own.isOpen() || !own.exec("DROP SCHEMA public CASCADE") ||
        !own.exec("CREATE SCHEMA public"))
        qFatal("postgres: %s", qPrintable(error));
    own.close();
    return where;
}
