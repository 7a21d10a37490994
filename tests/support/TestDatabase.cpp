#include "TestDatabase.h"

#include "ClubSchema.h"
#include "MessageBox.h"
#include "ModPLOMAR.h"
#include "Translate.h"

#include <QDir>
#include <QtTest>

TestDatabase::TestDatabase()
{
    QString error;
    ModPLOMAR::ClubDb = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path()), &error);
    if (!ModPLOMAR::ClubDb.isOpen())
        qFatal("test database: %s", qPrintable(error));
    ModPLOMAR::DatabasePath = path();
    m_connection = ModPLOMAR::ClubDb.handle().connectionName();
    InvalidateTranslations();
    MessageBoxes::reset();
}

TestDatabase::~TestDatabase()
{
    // Only our own: a newer TestDatabase may be the program's database by now.
    if (ModPLOMAR::ClubDb.handle().connectionName() == m_connection)
        ModPLOMAR::ClubDb.close();
    InvalidateTranslations();
}

QString TestDatabase::path() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("PLOMAR.db"));
}

Database& TestDatabase::db()
{
    return ModPLOMAR::ClubDb;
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
    Database own = Database::open(where, &error);
    if (!own.isOpen() || !own.exec("DROP SCHEMA public CASCADE") ||
        !own.exec("CREATE SCHEMA public"))
        qFatal("postgres: %s", qPrintable(error));
    own.close();
    return where;
}
