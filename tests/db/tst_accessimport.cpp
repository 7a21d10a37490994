// The older programs' Access files: the real Jet 3 and Jet 4 files Debian ships read through
// libmdb, and the import's mapping on a small source of the test's own.
#include "Fixtures.h"
#include "TestDatabase.h"
#include "platform/AccessFile.h"
#include "platform/GuardedAccessFile.h"
#include "shell/AccessImport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QtTest>

namespace
{
// Tables held in the test, spelled as an old file might spell them.
struct OwnSource : TableSource {
    // One table as the source hands it out: its column names in the file's order, and each row as
    // a list of values matched to those columns by position.
    struct Table {
        QStringList columns;
        QList<QVariantList> rows;
    };
    // Keyed by table name as the file spells it; QMap keeps its keys sorted, so tables() lists
    // them in sorted order and not in insertion order.
    QMap<QString, Table> data;
    QStringList tables() const override { return data.keys(); }
    // An unknown table yields an empty column list, because value() returns a default-constructed
    // Table.
    QStringList columns(const QString& table) const override { return data.value(table).columns; }
    // Hands each row to take in stored order and stops as soon as take returns false; the error
    // out-parameter is never written and the result is always true, since reading from memory
    // cannot fail.
    bool rows(const QString& table, const std::function<bool(const QVariantList&)>& take,
              QString*) override
    {
        for (const QVariantList& r : data.value(table).rows) {
            if (!take(r))
                break;
        }
        return true;
    }
};

// The fixture uses the spellings an old file might have: table and column names in mixed case,
// "Licence " with a trailing space, yes/no flags as the strings "1" and "0", and null values;
// fancier ids 1 and 7 leave a gap, and the pigeons refer to both.
OwnSource clubFile()
{
    OwnSource s;
    // Hobby is a column the import is expected to report as not read.
    s.data.insert("FANCIERS", {{"ID", "Licence ", "NAME", "Actief", "Fax", "Hobby"},
                               {{1, "06012345", "Jan Peeters", "1", QVariant(), "cycling"},
                                {7, "06023456", "Marie Claes", "0", "050 11 22", QVariant()}}});
    // Pigeon 2 has Delete set to "1", so exactly one row should arrive as a true flag.
    s.data.insert("Pigeons", {{"Fancier", "COUNTRY", "year", "Band", "Elcode", "Delete"},
                              {{1, "BE", "25", "0001234567", "0A0B0C0D", "0"},
                               {7, "NL", "24", "0000000042", QVariant(), "1"}}});
    // A single screen-text row, which the mapping test expects to replace all of the new
    // database's texts.
    s.data.insert("PcLanguage", {{"id", "Default", "Other"}, {{1, "Fancier", "Liefhebber"}}});
    return s;
}

// Builds the path of a sample under the folder compiled in as PLOMAR_SAMPLES; callers check that
// the file exists and skip the test when it does not, rather than failing.
QString samples(const QString& name)
{
    return QStringLiteral(PLOMAR_SAMPLES "/") + name;
}
} // namespace

class TestAccessImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void realFilesOfBothGenerations_data();
    void realFilesOfBothGenerations();
    void notAnAccessFile();
    void aDamagedTableIsNeverReadShort();
    void aFileThatHangsTheReaderEndsWithAMessage();
    void mappingOfTheOldTables();
    void aFieldItCannotTakeLeavesNothing();
    void onlyIntoANewDatabase();
};

// Each row gives a sample, the generation it should report, its only table, that table's column
// and row counts, and a column index with the text expected there in the first row.
void TestAccessImport::realFilesOfBothGenerations_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("firstValue");
    QTest::newRow("Jet 4") << "Monitor.mdb"
                           << "Jet 4"
                           << "Monitor_Authenticate" << 12 << 1 << 4 << "nobody@sunnyline.co.za";
    QTest::newRow("Jet 3") << "testodbc.mdb"
                           << "Jet 3"
                           << "FPdev" << 3 << 8 << 1 << "Michael Van Canneyt";
}

void TestAccessImport::realFilesOfBothGenerations()
{
    QFETCH(QString, file);
    QFETCH(QString, version);
    QFETCH(QString, table);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, column);
    QFETCH(QString, firstValue);
    if (!QFile::exists(samples(file)))
        QSKIP("The Access samples of Debian are not here (scripts/fetch-samples fetches them).");
    QString error;
    auto access = AccessFile::open(samples(file), &error);
    QVERIFY2(access, qPrintable(error));
    QCOMPARE(access->version(), version);
    // Each sample holds exactly one table, so the list must equal that name alone.
    QCOMPARE(access->tables(), QStringList{table});
    QCOMPARE(access->columns(table).size(), columns);
    QList<QVariantList> read;
    // Collects every row; returning true from the callback asks for the next one.
    QVERIFY(access->rows(
        table,
        [&](const QVariantList& r) {
            read << r;
            return true;
        },
        &error));
    QCOMPARE(read.size(), rows);
    // The first row must be as wide as the column list, so values can be matched to columns by
    // index.
    QCOMPARE(read.constFirst().size(), columns);
    QCOMPARE(read.constFirst().at(column).toString(), firstValue);
    // None of the club's tables: nothing is imported, and that is said.
    TestDatabase t;
    AccessImport::Report report;
    const Status imported =
        AccessImport::Import(*access, t.db(), AccessImport::PlomarTables(), "fanciers", &report);
    QVERIFY(!imported);
    QVERIFY2(imported.message.contains("none of this program's tables (" + table + ")"),
             qPrintable(imported.message));
    // The failed import leaves the new database's seeded screen texts in place (more than 80
    // rows).
    QVERIFY(t.db().scalar("SELECT count(*) FROM pclanguage").toInt() > 80);
}

void TestAccessImport::notAnAccessFile()
{
    QTemporaryDir dir;
    QFile text(dir.filePath("club.mdb"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // 4096 bytes of one repeated character cannot carry a valid Access header.
    text.write(QByteArray(4096, 'x'));
    text.close();
    QString error;
    QVERIFY(!AccessFile::open(text.fileName(), &error));
    QVERIFY2(error.contains("not an Access database"), qPrintable(error));
    // A path with no file behind it must also fail; its message is not checked.
    QVERIFY(!AccessFile::open(dir.filePath("none.mdb"), &error));
}

void TestAccessImport::aDamagedTableIsNeverReadShort()
{
    // Each data page of a real file zeroed in turn: the table is read whole, or refused as
    // damaged (its rows counted against its own count), never imported short without a word.
    if (!QFile::exists(samples("testodbc.mdb")))
        QSKIP("The Access samples of Debian are not here (scripts/fetch-samples fetches them).");
    QFile original(samples("testodbc.mdb"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    const int page = 2048; // Jet 3
    QTemporaryDir dir;
    int refused = 0;
    // Page 0 is skipped, and the integer division drops any partial page at the end of the file.
    for (int p = 1; p < bytes.size() / page; ++p) {
        if (bytes.at(p * page) != 0x01)
            continue; // not a data page
        QByteArray damaged = bytes;
        // Each copy has exactly one whole page zeroed, so any refusal can be traced to that page.
        damaged.replace(p * page, page, QByteArray(page, '\0'));
        QFile copy(dir.filePath(QString("damaged%1.mdb").arg(p)));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(damaged);
        copy.close();
        QString error;
        auto access = AccessFile::open(copy.fileName(), &error);
        // Damage that stops the file from opening, or hides the table, tells nothing about short
        // reads and is passed over.
        if (!access || !access->tables().contains("FPdev"))
            continue;
        int rows = 0;
        if (access->rows(
                "FPdev",
                [&rows](const QVariantList&) {
                    ++rows;
                    return true;
                },
                &error)) {
            // A read that reports success must deliver all 8 rows.
            QCOMPARE(rows, 8);
        } else {
            // A refused read must give both the table's own row count and the word "damaged".
            QVERIFY2(error.contains("holds 8 rows by its own count") && error.contains("damaged"),
                     qPrintable(error));
            ++refused;
        }
    }
    QVERIFY(refused > 0); // the table's own pages were among them
}

void TestAccessImport::aFileThatHangsTheReaderEndsWithAMessage()
{
    // Cut in its last page, the Jet 4 sample makes the reading library's catalog spin and eat
    // memory: read in a child process with limits, it ends with a message, and nothing is
    // imported. The whole file, read the same way, comes whole.
    if (!QFile::exists(samples("Monitor.mdb")))
        QSKIP("The Access samples of Debian are not here (scripts/fetch-samples fetches them).");
    QString error;
    auto whole = GuardedAccessFile::open(samples("Monitor.mdb"), &error);
    QVERIFY2(whole, qPrintable(error));
    QCOMPARE(whole->version(), QString("Jet 4"));
    int rows = 0;
    QVERIFY(whole->rows(
        "Monitor_Authenticate",
        [&rows](const QVariantList&) {
            ++rows;
            return true;
        },
        &error));
    QCOMPARE(rows, 1);

    QFile original(samples("Monitor.mdb"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    QFile cut(dir.filePath("cut.mdb"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(original.read(108684));
    cut.close();
    QElapsedTimer clock;
    clock.start();
    // The child reader is given 3 seconds and 512 << 20 = 536,870,912 bytes (512 MiB) of memory.
    GuardedAccessFile::Limits limits;
    limits.seconds = 3;
    limits.memoryBytes = qint64(512) << 20;
    const auto damaged = GuardedAccessFile::open(cut.fileName(), &error, limits);
    // A library that copes with the cut file leaves nothing to test here: its tables are read
    // through, then the test is skipped.
    if (damaged) {
        // Read to its end: then every table is whole or refused as damaged, never short.
        for (const QString& table : damaged->tables())
            damaged->rows(
                table, [](const QVariantList&) { return true; }, &error);
        QSKIP("This libmdb reads the cut file to its end.");
    }
    QVERIFY2(error.contains("damaged") || error.contains("could not be read"), qPrintable(error));
    // The 15-second bound leaves room for starting and ending the child process beyond its
    // 3-second limit.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(error.size() < 2000); // the reader's warnings are not all repeated
}

void TestAccessImport::mappingOfTheOldTables()
{
    TestDatabase t;
    OwnSource file = clubFile();
    AccessImport::Report report;
    const Status imported =
        AccessImport::Import(file, t.db(), AccessImport::PlomarTables(), "fanciers", &report);
    // The whole small source must import without any refusal.
    QVERIFY2(imported, qPrintable(imported.message));
    Database& db = t.db();
    // Ids are taken from the file as they stand, so the gap between 1 and 7 stays.
    QCOMPARE(db.scalar("SELECT name FROM fanciers WHERE id = 7").toString(),
             QString("Marie Claes"));
    QCOMPARE(db.scalar("SELECT licence FROM fanciers WHERE id = 1").toString(),
             QString("06012345"));
    // The strings "1" and "0" must arrive as booleans: one active fancier out of two.
    QCOMPARE(db.scalar("SELECT count(*) FROM fanciers WHERE actief = ?", {true}).toInt(), 1);
    QCOMPARE(db.scalar("SELECT elcode FROM pigeons WHERE fancier = 1").toString(),
             QString("0A0B0C0D"));
    // "delete" is quoted because DELETE is an SQL keyword.
    QCOMPARE(db.scalar("SELECT count(*) FROM pigeons WHERE \"delete\" = ?", {true}).toInt(), 1);
    // The screen texts of the file replace the new database's; its badges stay.
    QCOMPARE(db.scalar("SELECT count(*) FROM pclanguage").toInt(), 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM badges").toInt(), 5);
    // What was missing and what was not read is said.
    QVERIFY(report.missingTables.contains("backup") && report.missingTables.contains("badges"));
    const QString summary = report.summary();
    QVERIFY2(summary.contains("fanciers: 2 rows"), qPrintable(summary));
    QVERIFY2(summary.contains("not read: Hobby"), qPrintable(summary));
    QVERIFY2(summary.contains("pigeons: 2 rows; not in the file, left empty:"),
             qPrintable(summary));
    // A fancier added afterwards gets the next id.
    AddFancier(db, 8, "06034567", "Luc Maes");
    QCOMPARE(db.scalar("SELECT count(*) FROM fanciers").toInt(), 3);
}

void TestAccessImport::aFieldItCannotTakeLeavesNothing()
{
    TestDatabase t;
    OwnSource file = clubFile();
    // A third pigeon whose Fancier field holds text where a number is needed.
    file.data["Pigeons"].rows << QVariantList{"seven", "BE", "25", "0001234568", QVariant(), "0"};
    AccessImport::Report report;
    const Status imported =
        AccessImport::Import(file, t.db(), AccessImport::PlomarTables(), "fanciers", &report);
    QVERIFY(!imported);
    // The message names the source table, the 1-based row, the field and its value as read.
    QVERIFY2(imported.message.contains("Table Pigeons, row 3: the field Fancier holds \"seven\""),
             qPrintable(imported.message));
    // The failed field leaves no imported rows behind, not even in fanciers, which the file
    // supplied without error.
    QCOMPARE(t.db().scalar("SELECT count(*) FROM fanciers").toInt(), 0);
    QVERIFY(t.db().scalar("SELECT count(*) FROM pclanguage").toInt() >
            80); // the new database's texts stay
}

void TestAccessImport::onlyIntoANewDatabase()
{
    TestDatabase t;
    // A database that already holds a fancier counts as not new.
    AddFancier(t.db(), 1, "11111111", "Aerts");
    OwnSource file = clubFile();
    AccessImport::Report report;
    const Status imported =
        AccessImport::Import(file, t.db(), AccessImport::PlomarTables(), "fanciers", &report);
    QVERIFY(!imported);
    QVERIFY(imported.message.contains("holds fanciers already"));
    // The refused import leaves the existing row untouched.
    QCOMPARE(t.db().scalar("SELECT name FROM fanciers").toString(), QString("Aerts"));
}

QTEST_GUILESS_MAIN(TestAccessImport)
#include "tst_accessimport.moc"
