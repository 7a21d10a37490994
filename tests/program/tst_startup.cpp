// The program itself, started as a user starts it.
#include "platform/Database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
struct Run {
    // Stays -1 when the process does not finish in time, because runPlomar then returns a default
    // Run.
    int exitCode = -1;
    QString errors;
};

// Starts the program in the given folder and returns its exit code and standard error.
Run runPlomar(const QStringList& arguments, const QString& folder,
              const QString& program = PLOMAR_BINARY)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program show its window with no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    // --quit-when-shown is added to every run so that the program exits once its window is up.
    process.start(program, arguments + QStringList{"--quit-when-shown"});
    // After 30 seconds the run counts as failed with exit code -1.
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
    // Each program with its database file and the tables a new one has.
    static void bothPrograms()
    {
        // Shared by the _data slots below, so each test that uses it runs once for each of the two
        // programs.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("tables");
        QTest::newRow("PLOMAR") << PLOMAR_BINARY << "PLOMAR.db"
                                << QStringList{"fanciers", "pigeons", "pclanguage"};
        QTest::newRow("Korvane") << KORVANE_BINARY << "dvb.db"
                                 << QStringList{"liefhebber", "ringen", "badges", "combine",
                                                "taal"};
    }
private Q_SLOTS:
    void createsAFullDatabaseInAnEmptyFolder();
    void createsItsDatabaseBesideTheProgram_data() { bothPrograms(); }
    void createsItsDatabaseBesideTheProgram();
    void refusesAFileThatIsNotADatabase_data() { bothPrograms(); }
    void refusesAFileThatIsNotADatabase();
    void refusesAMissingFolder();
    void korvaneCopiesAndRestoresItsDatabase();
};

void TestStartup::createsAFullDatabaseInAnEmptyFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("club.db");
    const Run run = runPlomar({"--database", path}, dir.path());
    QCOMPARE(run.exitCode, 0);

    QString error;
    Database db = Database::open(DatabaseLocation::parse(path), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    // A new database must have all of these tables.
    for (const char* table : {"fanciers", "pigeons", "backup", "settings", "badges", "combine",
                              "language", "pclanguage"})
        QVERIFY2(db.hasTable(table), table);
    // Allows for more language rows but requires at least 80. The badges table must start with
    // exactly five rows.
    QVERIFY(db.scalar("SELECT count(*) FROM pclanguage").toInt() >= 80);
    QCOMPARE(db.scalar("SELECT count(*) FROM badges").toInt(), 5);
    // The database is closed before the temporary folder is removed.
    db.close();
}

void TestStartup::createsItsDatabaseBesideTheProgram()
{
    // The program copied into an empty, writable folder keeps its database there.
    QFETCH(QString, program);
    QFETCH(QString, file);
    QFETCH(QStringList, tables);
    QTemporaryDir dir;
    const QString copy = QDir(dir.path()).filePath(QFileInfo(program).fileName());
    QVERIFY(QFile::copy(program, copy));
    // The copy is given owner read, write and execute rights so that it can be started.
    QFile::setPermissions(copy, QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    // A different working directory shows that the database follows the program's folder, not the
    // working directory.
    QTemporaryDir elsewhere;
    QProcess process;
    process.setWorkingDirectory(elsewhere.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(copy, {"--quit-when-shown"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // No database file may appear in the working directory.
    QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath(file)));
    QString error;
    Database db = Database::open(DatabaseLocation::parse(QDir(dir.path()).filePath(file)), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    for (const QString& table : tables)
        QVERIFY2(db.hasTable(table), qPrintable(table));
    db.close();
}

void TestStartup::refusesAFileThatIsNotADatabase()
{
    QFETCH(QString, program);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QFile notADatabase(path);
    QVERIFY(notADatabase.open(QIODevice::WriteOnly));
    // Any bytes that are not a database will do for this check.
    notADatabase.write("Standard Jet DB is not what this is\n");
    notADatabase.close();

    const Run run = runPlomar({"--database", path}, dir.path(), program);
    QVERIFY(run.exitCode != 0);
    // The error must name the file and say it is not a database.
    QVERIFY2(run.errors.contains(path), qPrintable(run.errors));
    QVERIFY2(run.errors.contains("not a database"), qPrintable(run.errors));
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    // The refused file must be left exactly as it was written.
    QCOMPARE(again.readAll(), QByteArray("Standard Jet DB is not what this is\n"));
}

void TestStartup::refusesAMissingFolder()
{
    QTemporaryDir dir;
    // The folder "gone" is never created, so the program must refuse the path and create nothing.
    const QString path = dir.filePath("gone/PLOMAR.db");
    const Run run = runPlomar({"--database", path}, dir.path());
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.errors.contains("does not exist"), qPrintable(run.errors));
    QVERIFY(!QFile::exists(path));
}

void TestStartup::korvaneCopiesAndRestoresItsDatabase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dvb.db");
    // --demo fills the database. The backup is then taken from that filled state.
    QCOMPARE(runPlomar({"--database", path, "--demo"}, dir.path(), KORVANE_BINARY).exitCode, 0);
    QCOMPARE(runPlomar({"--database", path, "--backup", dir.filePath("copy.db")}, dir.path(),
                       KORVANE_BINARY)
                 .exitCode,
             0);
    {
        QString error;
        Database db = Database::open(DatabaseLocation::parse(path), &error);
        // All ringen rows are deleted, so only a restore can bring them back.
        QVERIFY(db.exec("DELETE FROM ringen"));
        db.close();
    }
    QCOMPARE(runPlomar({"--database", path, "--restore", dir.filePath("copy.db")}, dir.path(),
                       KORVANE_BINARY)
                 .exitCode,
             0);
    QString error;
    Database db = Database::open(DatabaseLocation::parse(path), &error);
    // The restore brings back the five rows that were there when the backup was taken.
    QCOMPARE(db.scalar("SELECT count(*) FROM ringen").toInt(), 5);
    db.close();
    // Restoring from a file that does not exist must fail with exit code 1 and say so on standard
    // error.
    const Run refused = runPlomar({"--database", path, "--restore", dir.filePath("none.db")},
                                  dir.path(), KORVANE_BINARY);
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.errors.contains("There is no file"), qPrintable(refused.errors));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
