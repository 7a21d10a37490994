#pragma once

// What the transfer form tests share: a form on either program's database with fanciers and
// pigeons.
#include "TestDatabase.h"
#include "korvane/KorvaneSchema.h"
#include "platform/MessageBox.h"
#include "shell/ClubSchema.h"
#include "shell/ValueText.h"
#include "transfer/TransferForm.h"
#include "transfer/TransferModels.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

namespace TransferSupport
{

// The screen texts as numbers, but for the sex marks, so a test sees which text was used.
inline QString text(int n)
{
    if (n == 68)
        return QStringLiteral("F");
    if (n == 30)
        return QStringLiteral("Pop");
    return QStringLiteral("T%1").arg(n);
}

// A database of either program with a form on it.
struct Fixture {
    std::unique_ptr<TestDatabase> plomar;
    QTemporaryDir dir;
    Database korvane;
    std::unique_ptr<TransferForm> form;

    explicit Fixture(bool isKorvane, bool postgres = false)
    {
        MessageBoxes::reset();
        if (postgres) {
            openPostgres(isKorvane);
            return;
        }
        if (!isKorvane) {
            plomar = std::make_unique<TestDatabase>();
            form = std::make_unique<TransferForm>(plomar->db(), TransferNames::Plomar(), text);
            return;
        }
        QString error;
        korvane = Database::open(DatabaseLocation::parse(dir.filePath("dvb.db")), &error);
        if (!korvane.isOpen() || !KorvaneSchema::CreateTables(korvane))
            qFatal("korvane database: %s", qPrintable(error));
        form = std::make_unique<TransferForm>(korvane, TransferNames::Korvane(), text);
    }
    ~Fixture() { korvane.close(); }

    // A database of its own on the test server (the other database tests use theirs),
    // emptied first.
    void openPostgres(bool isKorvane)
    {
        QString error;
        korvane = Database::open(EmptyPostgresDatabase(QStringLiteral("transfer")), &error);
        if (!korvane.isOpen())
            qFatal("postgres: %s", qPrintable(error));
        if (isKorvane) {
            if (!KorvaneSchema::CreateTables(korvane))
                qFatal("korvane tables");
        } else if (!ClubSchema::CreateMissingTables(korvane) ||
                   !ClubSchema::CreateCombineAndBadges(korvane) ||
                   !ClubSchema::TopUpBadges(korvane)) {
            qFatal("club tables");
        }
        form = std::make_unique<TransferForm>(
            korvane, isKorvane ? TransferNames::Korvane() : TransferNames::Plomar(), text);
    }

    Database& db() { return form->db(); }
    const TransferNames& n() { return form->names(); }

    int addFancier(const QString& name)
    {
        QString error;
        // PLOMAR orders by its name key, Korvane by the name itself.
        const bool key = n().fancierOrder != n().name;
        const QVariant id = db().insertReturningId(
            key ? QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                      .arg(n().fancierTable, n().name, n().fancierOrder)
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(n().fancierTable, n().name),
            key ? QVariantList{name, name.toUpper()} : QVariantList{name}, &error);
        if (!id.isValid())
            qFatal("fancier: %s", qPrintable(error));
        return id.toInt();
    }
    void addPigeon(int owner, const QVariant& band, const QVariant& elcode)
    {
        if (!db().exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, 'BE', ?, ?)")
                           .arg(n().pigeonTable, n().owner, n().country, n().band, n().elcode),
                       {owner, band, elcode}))
            qFatal("pigeon");
    }
    QStringList pigeons(int owner)
    {
        QSqlQuery q;
        db().select(q,
                    QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6 WHERE %7 = ? ORDER BY %3, %4")
                        .arg(n().country, n().year, n().band, n().elcode, n().sex, n().pigeonTable,
                             n().owner),
                    {owner});
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString()}
                        .join('|');
        return rows;
    }
};

// Each case on both programs' databases, and on PostgreSQL when the test server runs.
inline void bothPrograms()
{
    QTest::addColumn<bool>("korvane");
    QTest::addColumn<bool>("postgres");
    QTest::newRow("PLOMAR") << false << false;
    QTest::newRow("Korvane") << true << false;
    if (!qEnvironmentVariableIsEmpty("PLOMAR_TEST_POSTGRES")) {
        QTest::newRow("PLOMAR on PostgreSQL") << false << true;
        QTest::newRow("Korvane on PostgreSQL") << true << true;
    }
}

} // namespace TransferSupport

using namespace TransferSupport;

class TransferFixture : public QObject
{
    Q_OBJECT
};
