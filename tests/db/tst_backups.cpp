// Copies of the whole database: a copy and its restore while another connection is open,
// what a restore refuses, and the automatic copies that are kept.
#include "Backups.h"
#include "Fixtures.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestBackups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyAndRestoreWithAnotherConnectionOpen();
    void restoreRefuses_data();
    void restoreRefuses();
    void tenAutomaticCopiesAreKept();
};

void TestBackups::copyAndRestoreWithAnotherConnectionOpen()
{
    TestDatabase t;
    Database& db = t.db();
    AddFancier(db, 1, "11111111", "Aerts");
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES (1, 'BE', '25', '0000000001', '0A0B0C0D')"));
    QString error;
    Database other = Database::open(DatabaseLocation::parse(t.path()), &error); // a second PC, say
    QVERIFY2(other.isOpen(), qPrintable(error));
    QTemporaryDir dir;
    const QString copy = dir.filePath("club-copy.db");
    const Status made = Backups::BackupTo(db, copy);
    QVERIFY2(made, qPrintable(made.message));
    QVERIFY(!QFile::exists(copy + ".partial"));

    // Work goes on, then the copy is put back.
    QVERIFY(db.exec("DELETE FROM pigeons"));
    AddFancier(db, 2, "22222222", "Baert");
    const Status restored = Backups::RestoreFrom(db, copy, "fanciers");
    QVERIFY2(restored, qPrintable(restored.message));
    QCOMPARE(db.scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    QCOMPARE(other.scalar("SELECT elcode FROM pigeons WHERE fancier = 1").toString(), QString("0A0B0C0D"));
    // The database as it stood before the restore is kept.
    const QStringList automatic = Backups::AutomaticBackupFiles(db);
    QCOMPARE(automatic.size(), 1);
    QVERIFY(automatic.constFirst().endsWith("-before-restore.db"));
    Database before = Database::open(DatabaseLocation::parse(automatic.constFirst()), &error);
    QCOMPARE(before.scalar("SELECT count(*) FROM fanciers").toInt(), 2);
    QCOMPARE(before.scalar("SELECT count(*) FROM pigeons").toInt(), 0);
    before.close();
    other.close();
}

void TestBackups::restoreRefuses_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: another program's database
    QTest::addColumn<QString>("message");
    QTest::newRow("a text file") << QByteArray("not a database\n") << "not a database";
    QTest::newRow("another program's database") << QByteArray() << "is not a copy of this database";
    QTest::newRow("no such file") << QByteArray("-") << "There is no file";
}

void TestBackups::restoreRefuses()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TestDatabase t;
    AddFancier(t.db(), 1, "11111111", "Aerts");
    QTemporaryDir dir;
    const QString file = dir.filePath("copy.db");
    if (content.isEmpty()) {
        QString error;
        Database foreign = Database::open(DatabaseLocation::parse(file), &error);
        QVERIFY(foreign.exec("CREATE TABLE liefhebber (id integer)"));
        foreign.close();
    } else if (content != "-") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const Status restored = Backups::RestoreFrom(t.db(), file, "fanciers");
    QVERIFY(!restored);
    QVERIFY2(restored.message.contains(message), qPrintable(restored.message));
    QCOMPARE(t.db().scalar("SELECT name FROM fanciers WHERE id = 1").toString(), QString("Aerts"));
    QVERIFY(Backups::AutomaticBackupFiles(t.db()).isEmpty()); // nothing replaced, nothing kept
}

void TestBackups::tenAutomaticCopiesAreKept()
{
    TestDatabase t;
    for (int i = 1; i <= Backups::KeptAutomatic + 2; ++i) {
        AddFancier(t.db(), i, QString("%1").arg(i, 8, 10, QChar('0')), QString("F%1").arg(i));
        QVERIFY(Backups::AutomaticBackup(t.db(), "download"));
        QTest::qWait(2); // the names tell the time to the millisecond
    }
    const QStringList kept = Backups::AutomaticBackupFiles(t.db());
    QCOMPARE(kept.size(), Backups::KeptAutomatic);
    QString error;
    Database newest = Database::open(DatabaseLocation::parse(kept.constFirst()), &error);
    QCOMPARE(newest.scalar("SELECT count(*) FROM fanciers").toInt(), Backups::KeptAutomatic + 2);
    newest.close();
    Database oldest = Database::open(DatabaseLocation::parse(kept.constLast()), &error);
    QCOMPARE(oldest.scalar("SELECT count(*) FROM fanciers").toInt(), 3);
    oldest.close();
}

QTEST_GUILESS_MAIN(TestBackups)
#include "tst_backups.moc"
