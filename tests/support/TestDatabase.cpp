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
    ModPLOMAR::ResetRunState();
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
