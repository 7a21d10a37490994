// Data in and out: an import of 50,000 pigeons from the older program's tables, and a pigeon
// list of 5,000 exported to a spreadsheet file and imported again, each against the same
// rows brought into a table by SQLite's own shell (sqlite3 .import of a CSV file).
#include "linking/ListExchange.h"
#include "shell/AccessImport.h"
#include "shell/Backups.h"
#include "shell/ClubSchema.h"
#include "shell/Csv.h"

#include "shell/Translate.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace
{
// The older program's tables, held in memory: what the Access reader hands over.
struct Rows : TableSource {
    // Maps each table name to its column names and its rows, the rows in the same order as the
    // columns.
    QMap<QString, QPair<QStringList, QList<QVariantList>>> data;
    QStringList tables() const override { return data.keys(); }
    QStringList columns(const QString& t) const override { return data.value(t).first; }
    // Hands rows to take in order and stops as soon as take returns false; an unknown table yields
    // no rows, and the result is true in every case.
    bool rows(const QString& t, const std::function<bool(const QVariantList&)>& take,
              QString*) override
    {
        for (const QVariantList& r : data.value(t).second) {
            if (!take(r))
                break;
        }
        return true;
    }
};

// Seconds sqlite3 needs to .import the CSV file into a new table.
double shellImport(const QString& folder, const QString& csv)
{
    // The database file is removed first, so .import always makes a new table whose column names
    // come from the CSV's first row.
    const QString db = QDir(folder).filePath("shell.db");
    QFile::remove(db);
    QElapsedTimer timer;
    timer.start();
    QProcess shell;
    // ".mode csv" runs first through -cmd, then the .import argument; the timing includes starting
    // sqlite3 and waits up to ten minutes.
    shell.start("sqlite3",
                {db, "-cmd", ".mode csv", QStringLiteral(".import %1 pigeons").arg(csv)});
    shell.waitForFinished(600000);
    return timer.nsecsElapsed() / 1e9;
}

// Opens or creates a club database at folder/name through ClubSchema; the error text is dropped,
// and callers see a failure only through later calls.
Database freshClub(const QString& folder, const QString& name)
{
    QString error;
    return ClubSchema::OpenClubDatabase(DatabaseLocation::parse(QDir(folder).filePath(name)),
                                        &error);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Pigeon count for the import (default 50,000) and size of the list round trip (default
    // 5,000).
    const int many = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int list = argc > 2 ? std::atoi(argv[2]) : 5000;
    QTemporaryDir dir;

    // The import.
    Rows source;
    source.data.insert("Fanciers", {{"id", "licence", "name", "actief"}, {}});
    source.data.insert("Pigeons",
                       {{"fancier", "country", "year", "band", "color", "sex", "elcode"}, {}});
    // The CSV header matches the Pigeons columns, so the shell's table gets the same columns.
    QList<QStringList> csvRows = {{"fancier", "country", "year", "band", "color", "sex", "elcode"}};
    // One fancier per 100 pigeons, so 50,000 pigeons give 500 fanciers; licences are eight
    // zero-padded digits, for example 7 gives "00000007".
    for (int f = 1; f <= many / 100; ++f)
        source.data["Fanciers"].second << QVariantList{f, QString("%1").arg(f, 8, 10, QChar('0')),
                                                       QString("Fancier %1").arg(f), "1"};
    for (int i = 0; i < many; ++i) {
        // Pigeon i belongs to fancier 1 + i / 100 (i = 0 to 99 to fancier 1, i = 49,999 to 500);
        // the elcode is eight uppercase hex digits, for example 255 gives "000000FF".
        const QVariantList row{1 + i / 100,
                               "BE",
                               "25",
                               QString("%1").arg(i, 10, 10, QChar('0')),
                               "BLA",
                               "F",
                               QString("%1").arg(i, 8, 16, QChar('0')).toUpper()};
        // The same values feed the in-memory tables and the CSV text, so both imports load
        // identical rows.
        source.data["Pigeons"].second << row;
        QStringList text;
        for (const QVariant& v : row)
            text << v.toString();
        csvRows << text;
    }
    const QString bigCsv = dir.filePath("many.csv");
    {
        QFile f(bigCsv);
        f.open(QIODevice::WriteOnly);
        f.write(Csv::Write(csvRows, QLatin1Char(',')).mid(3)); // the shell wants no byte-order mark
    }
    Database club = freshClub(dir.path(), "import.db");
    AccessImport::Report report;
    QElapsedTimer timer;
    // Only AccessImport::Import is timed; building the source and opening the database stay
    // outside.
    timer.start();
    const Status imported =
        AccessImport::Import(source, club, AccessImport::PlomarTables(), "fanciers", &report);
    const double ours = timer.nsecsElapsed() / 1e9;
    if (!imported) {
        std::fprintf(stderr, "%s\n", qPrintable(imported.message));
        return 1;
    }
    const double shell = shellImport(dir.path(), bigCsv);
    std::printf("import of %d pigeons: %.2f s; sqlite3 .import of the same rows: %.2f s, ratio "
                "%.2f (goal <= 2)\n",
                many, ours, shell, ours / shell);
    club.close();

    // A list to a spreadsheet file and back.
    Database clubDb = freshClub(dir.path(), "list.db");
    // The texts are installed before any list work runs on this database.
    ScreenTexts texts(clubDb);
    ScreenTexts::Install(&texts);
    Database& db = clubDb;
    db.exec("INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (1, '12345678', 'Jan', "
            "'JAN', 1)");
    db.transaction();
    // The list's pigeons all belong to fancier 1, inserted under one transaction.
    for (int i = 0; i < list; ++i)
        db.exec("INSERT INTO pigeons (fancier, country, year, band, color, sex, elcode) VALUES (1, "
                "'BE', '25', ?, 'BLA', 'F', ?)",
                {QString("%1").arg(i, 10, 10, QChar('0')),
                 QString("%1").arg(i, 8, 16, QChar('0')).toUpper()});
    db.commit();
    // One timer read at three points: export to file, then check, then store; the printed parts
    // are the differences between those readings.
    timer.restart();
    QString error;
    const QByteArray file = ListExchange::PigeonListFile(db, 1, &error);
    const QString listCsv = dir.filePath("list.csv");
    {
        QFile f(listCsv);
        f.open(QIODevice::WriteOnly);
        f.write(file);
    }
    const double exported = timer.nsecsElapsed() / 1e9;
    const auto checked = ListExchange::CheckPigeonList(db, 1, file);
    const double checkedAt = timer.nsecsElapsed() / 1e9;
    const Status replaced = ListExchange::ReplacePigeonList(db, 1, checked.rows);
    const double roundTrip = timer.nsecsElapsed() / 1e9;
    // The round trip counts only if nothing was refused, every row came back and the store
    // succeeded.
    if (!replaced || !checked.refused.isEmpty() || checked.rows.size() != list) {
        std::fprintf(stderr, "list import failed\n");
        return 1;
    }
    {
        // The first three bytes are stripped after the timed part, so the timed code read and
        // wrote the file exactly as produced; reopening WriteOnly truncates before the rewrite.
        QFile f(listCsv);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll().mid(3);
        f.close();
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    const double shellList = shellImport(dir.path(), listCsv);
    std::printf("list of %d pigeons exported and imported: %.3f s (export %.3f, check %.3f, store "
                "%.3f); sqlite3 "
                ".import of the file: %.3f s, ratio %.2f (goal <= 2)\n",
                list, roundTrip, exported, checkedAt - exported, roundTrip - checkedAt, shellList,
                roundTrip / shellList);
    clubDb.close();

    // One fancier's list of 100 imported in a club of 1,000 pigeons and in one of 1,000,000:
    // a one-fancier step costs the same whatever the size of the club (the day's whole copy
    // made first, as by the day's first step).
    auto oneFancierImport = [&](const QString& name, int clubPigeons) {
        // Each call opens a new database file; the earlier handle was already closed.
        clubDb = freshClub(dir.path(), name);
        Database& club = clubDb;
        club.transaction();
        // clubPigeons / 100 + 1 fanciers, for example 11 for 1,000 pigeons; the club's pigeons go
        // to fanciers 2 and up, leaving fancier 1 empty for the list being replaced.
        for (int f = 1; f <= clubPigeons / 100 + 1; ++f)
            club.exec(
                "INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (?, ?, ?, ?, 1)",
                {f, QString("%1").arg(f, 8, 10, QChar('0')), QString("F%1").arg(f),
                 QString("F%1").arg(f)});
        {
            // The inserter's block closes before the commit.
            BulkInsert insert(club, "pigeons",
                              {"fancier", "country", "year", "band", "color", "sex", "elcode"});
            for (int i = 0; i < clubPigeons; ++i)
                insert.add({2 + i / 100, "BE", "25", QString("%1").arg(i, 10, 10, QChar('0')),
                            "BLA", " ", QString("%1").arg(i, 8, 16, QChar('0')).toUpper()});
            insert.finish();
        }
        club.commit();
        // The backup runs before the timed rounds, so no round pays for it.
        Backups::AutomaticBackup(club, "import", nullptr, Backups::Scope::OneFancier);
        // A semicolon list of 100 pigeons; for example i = 10 gives the row "NL;26;10;F000000A".
        QByteArray file = "Country;Year;Band;El. band\n";
        for (int i = 0; i < 100; ++i)
            file += "NL;26;" + QByteArray::number(i) + ";" +
                    QString("F%1").arg(i, 7, 16, QChar('0')).toUpper().toLatin1() + "\n";
        QList<double> times;
        // Five rounds each replace fancier 1's list with the same 100 rows; the median of five is
        // the third-fastest.
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            const auto checked = ListExchange::CheckPigeonList(club, 1, file);
            const Status stored = ListExchange::ReplacePigeonList(club, 1, checked.rows);
            times << t.nsecsElapsed() / 1e9;
            if (!stored || !checked.refused.isEmpty()) {
                std::fprintf(stderr, "one-fancier import failed: %s\n",
                             qPrintable(stored.message + checked.refused.join(' ')));
                // -1 tells the caller the step failed.
                return -1.0;
            }
        }
        std::sort(times.begin(), times.end());
        club.close();
        return times.at(times.size() / 2);
    };
    const double small = oneFancierImport("small.db", 1000);
    const double large = oneFancierImport("large.db", 1000000);
    if (small < 0 || large < 0)
        return 1;
    std::printf("one fancier's list of 100 imported: %.4f s in a club of 1,000 pigeons, %.4f s in "
                "one of 1,000,000, "
                "ratio %.2f (goal <= 2)\n",
                small, large, large / small);
    return 0;
}
