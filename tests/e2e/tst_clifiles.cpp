// plomar-cli's help, usage errors and its commands on files: the printed list, spreadsheets, copies
// and the clock's text table.
#include "CliFixture.h"

#include <QtTest>

// Each test runs the command-line program through cli() and checks its exit code and printed text.
// The cases here read exit code 0 as done, 2 as a usage error, and 1 as a command that was
// understood but refused or failed.
class TestCliFiles : public CliFixture
{
    Q_OBJECT
private Q_SLOTS:
    void helpListsTheCommands();
    void usageErrors_data();
    void usageErrors();
    void printListToPdf();
    void filesAreNeverWrittenThroughALink();
    void clockTextsAndTheirFile();
    void restoreTheCopyMadeBeforeADownload();
    void listsThroughASpreadsheet();
};

void TestCliFiles::helpListsTheCommands()
{
    // Help must succeed and name every command and option in the list. QVERIFY2 reports the
    // missing word itself, so a renamed command shows up by name. The list also holds "130", so
    // that number must stay in the help text.
    const Run run = cli({"--help"});
    QCOMPARE(run.exitCode, 0);
    for (const char* command :
         {"clock-status", "upload", "download", "print-list", "link", "history", "restore", "send",
          "receive", "send-language", "generate-strings", "--drop-unlinked", "130"})
        QVERIFY2(run.out.contains(command), command);
    // --version is checked on its own: its standard output must start with the program's name and
    // a space.
    QVERIFY(cli({"--version"}).out.startsWith("plomar-cli "));
}

// Each row pairs arguments with a fragment that must appear on standard error. usageErrors puts
// --database in front of them, so every row is parsed with a real database named.
void TestCliFiles::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::newRow("no command") << QStringList{} << "a command is needed";
    QTest::newRow("unknown command") << QStringList{"fly"} << "unknown command fly";
    QTest::newRow("upload without a fancier") << QStringList{"upload"} << "upload takes";
    QTest::newRow("unknown clock")
        << QStringList{"upload", "--fancier", "1", "--clock", "sundial"} << "--clock is";
    QTest::newRow("a clock that cannot be read")
        << QStringList{"download", "--clock", "valdar"} << "only the Omnira";
    // Numbers: digits only, within their range; the wrap of a too large one is not taken.
    QTest::newRow("timeout beyond a day")
        << QStringList{"clock-status", "--timeout", "4294968"} << "from 1 to 86400";
    QTest::newRow("timeout 0") << QStringList{"send", "--fancier", "1", "--timeout", "0"}
                               << "from 1 to 86400";
    QTest::newRow("timeout negative")
        << QStringList{"receive", "--new", "--timeout", "-5"} << "from 1 to 86400";
    QTest::newRow("timeout not a number")
        << QStringList{"download", "--timeout", "10s"} << "not \"10s\"";
    QTest::newRow("timeout of an upload")
        << QStringList{"upload", "--fancier", "1", "--timeout", "1.5"} << "--timeout";
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would read as fancier 1, which the made database
    // holds, so this row passes only if the number is refused as written.
    QTest::newRow("fancier past the range")
        << QStringList{"send", "--fancier", "4294967297"} << "--fancier takes";
    // A leading '+' is refused even though the number after it is valid, because only digits are
    // taken.
    QTest::newRow("fancier with a sign")
        << QStringList{"history", "--fancier", "+1"} << "history takes";
    QTest::newRow("option out of range")
        << QStringList{"upload", "--fancier", "1", "--option", "4"} << "from 1 to 3";
    QTest::newRow("combine not a number")
        << QStringList{"send", "--fancier", "1", "--combine", "x"} << "--combine takes";
    QTest::newRow("row 0") << QStringList{"link", "--fancier", "1", "--single", "0"}
                           << "--single takes";
    // The range told is 1 to 2, so row 3 lies past fancier 1's list; the message follows the
    // list's length, not a fixed bound.
    QTest::newRow("row past the list")
        << QStringList{"link", "--fancier", "1", "--single", "3"} << "1 to 2";
    // 99999999999 needs more than 32 bits, so it must be refused whole rather than read as some
    // smaller generation.
    QTest::newRow("generation past the range")
        << QStringList{"restore", "--fancier", "1", "--generation", "99999999999"}
        << "--generation takes";
}

void TestCliFiles::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    // A fresh directory and database for each row, so no row sees files left by another.
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    const Run run = cli(QStringList{"--database", db} + arguments);
    // Exit code 2 marks the usage error; standard error is printed as the failure message when the
    // fragment is missing.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
}

void TestCliFiles::printListToPdf()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    const QString pdf = dir.filePath("list.pdf");
    const Run run = cli({"--database", db, "print-list", "--fancier", "1", "--pdf", pdf});
    QCOMPARE(run.exitCode, 0);
    QStringList words;
    // The PDF's text is read back as words, so each band and chip must come out as one word for
    // contains() to find it.
    for (const PdfWord& w : ReadPdfWords(pdf))
        words << w.text;
    QVERIFY2(words.contains("BE-25-0001234567"), qPrintable(words.join(' ')));
    QVERIFY(words.contains("BE-25-0001234568"));
    QVERIFY(words.contains("0A0B0C0D"));
    // Fancier 4 is not in the made database, which holds a single fancier, as
    // filesAreNeverWrittenThroughALink counts. The arguments parse, so the failure is exit 1 and
    // not the usage code 2.
    QCOMPARE(cli({"--database", db, "print-list", "--fancier", "4", "--pdf", pdf}).exitCode, 1);
}

void TestCliFiles::filesAreNeverWrittenThroughALink()
{
    // A link planted at the name in a shared folder: export and print refuse it, and the file
    // it points at stays as it was.
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    const QString precious = dir.filePath("precious.txt");
    {
        QFile f(precious);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me\n");
    }
    // The output path is each command's last argument, which the loop below takes as the place to
    // plant the link.
    const QStringList commands[] = {
        {"export-fanciers", dir.filePath("fanciers.csv")},
        {"export-list", "--fancier", "1", dir.filePath("list.csv")},
        {"print-list", "--fancier", "1", "--pdf", dir.filePath("list.pdf")},
    };
    for (const QStringList& command : commands) {
        const QString target = command.constLast();
        // QFile::link makes a symbolic link here, so each command meets an existing link at its
        // output name.
        QVERIFY(QFile::link(precious, target));
        const Run run = cli(QStringList{"--database", db} + command);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("is a link"), qPrintable(run.err));
        QFile f(precious);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The linked file must still hold exactly what was written, and the name must still be a
        // link: the command neither wrote through it nor replaced it.
        QCOMPARE(f.readAll(), QByteArray("keep me\n"));
        QVERIFY(QFileInfo(target).isSymLink());
    }
    // Nor over the database itself or its log, however the name is written.
    const QStringList names = {db, db + "-wal",
                               QFileInfo(db).absolutePath() + "/./" + QFileInfo(db).fileName()};
    // These are three spellings of protected files: the database path, its -wal log beside it, and
    // the same path with a '/./' step, which only a comparison of resolved paths catches as the
    // database.
    for (const QString& name : names) {
        const QStringList over[] = {{"export-fanciers", name},
                                    {"export-list", "--fancier", "1", name},
                                    {"print-list", "--fancier", "1", "--pdf", name},
                                    {"generate-strings", name}};
        // generate-strings joins the three writers here. Each must stop with exit 1 and say the
        // name is the database; the failure message shows which command and which spelling got
        // through.
        for (const QStringList& command : over) {
            const Run run = cli(QStringList{"--database", db} + command);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains("is the database itself"),
                     qPrintable(command.join(' ') + ": " + run.err));
        }
    }
    QString error;
    // After all these refusals the database must still pass SQLite's integrity_check and hold its
    // one fancier, so no attempt truncated or overwrote it.
    Database club = Database::open(DatabaseLocation::parse(db), &error);
    QCOMPARE(club.scalar("PRAGMA integrity_check").toString(), QString("ok"));
    QCOMPARE(club.scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    club.close();
}

void TestCliFiles::clockTextsAndTheirFile()
{
    QTemporaryDir dir;
    const QString path = makeDatabase(dir.path(), false);
    {
        QString error;
        Database db = Database::open(DatabaseLocation::parse(path), &error);
        // The language rows go straight into the table, one with spaces around its text, before
        // the clock is started.
        QVERIFY(db.exec("INSERT INTO language (id, \"default\", other, spaans) VALUES "
                        "(1, 'RACE', ' WEDVLUCHT ', 'CARRERA'), (2, 'TIME', 'TIJD', 'HORA')"));
        db.close();
    }
    QTemporaryDir memory;
    Emulator clock({"--memory", memory.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const Run sent = cli({"--database", path, "send-language", "--port", clock.device()});
    QCOMPARE(sent.exitCode, 0);
    // send-language reports on standard error. The expected line is matched exactly, spaces
    // included, against the padded value inserted above.
    QVERIFY2(sent.err.contains("Text : 1 / 2  WEDVLUCHT\n"), qPrintable(sent.err));
    QVERIFY2(sent.err.contains("Sent to the clock: 2 texts."), qPrintable(sent.err));
    // The emulator's transcript must hold the store line exactly once, with the count of the two
    // texts inserted.
    QCOMPARE(clock.transcript().filter("LANGUAGE STORED 2 texts").size(), 1);

    // A target whose folder does not exist fails with exit 1, and the folder must not be created
    // as a side effect.
    QCOMPARE(
        cli({"--database", path, "generate-strings", dir.filePath("missing/teksten.txt")}).exitCode,
        1);
    QVERIFY(!QFile::exists(dir.filePath("missing")));
    const QString file = dir.filePath("teksten.txt");
    const Run written = cli({"--database", path, "generate-strings", file});
    QCOMPARE(written.exitCode, 0);
    QVERIFY2(written.err.contains(file), qPrintable(written.err));
    QFile text(file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    // The file ends with a newline, so split('\n') yields one empty part after the last line: 5
    // parts mean 4 lines.
    QCOMPARE(text.readAll().split('\n').size(), 5); // four lines, each ended
    // Without a file name, generate-strings is a usage error (2), not a write failure.
    QCOMPARE(cli({"--database", path, "generate-strings"}).exitCode, 2);
}

void TestCliFiles::restoreTheCopyMadeBeforeADownload()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // A pigeon added after the upload is not in the clock: reading it back replaces the list.
    QCOMPARE(cli({"--database", db, "upload", "--fancier", "1", "--port", clock.device()}).exitCode,
             0);
    {
        QString error;
        Database club = Database::open(DatabaseLocation::parse(db), &error);
        // This pigeon exists only in the database. The clock still holds the list as uploaded, so
        // the download that follows is expected to drop it.
        QVERIFY(club.exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES (1, "
                          "'BE', '25', '0001234599', '0F0F0F0F')"));
        club.close();
    }
    // before counts the added pigeon, so the download must leave one fewer.
    const int before = int(pigeons(db, 1).size());
    // --yes answers the replace question, and --clock omnira picks the clock to read.
    QCOMPARE(
        cli({"--database", db, "download", "--clock", "omnira", "--yes", "--port", clock.device()})
            .exitCode,
        0);
    QCOMPARE(int(pigeons(db, 1).size()), before - 1);
    // backups lists one copy per line on standard output. The download must have made exactly one,
    // with a -download.db ending.
    const Run listed = cli({"--database", db, "backups"});
    QCOMPARE(listed.exitCode, 0);
    const QStringList copies = listed.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(copies.size(), 1);
    QVERIFY2(copies.constFirst().endsWith("-download.db"), qPrintable(listed.out));
    // Restoring that copy brings back the list as it was before the download, the added pigeon
    // included.
    const Run restored = cli({"--database", db, "restore", copies.constFirst()});
    QCOMPARE(restored.exitCode, 0);
    QCOMPARE(int(pigeons(db, 1).size()), before);
    // A copy made by hand goes back the same way; a file that is none is refused.
    QCOMPARE(cli({"--database", db, "backup", dir.filePath("by-hand.db")}).exitCode, 0);
    // A path that holds no copy is refused with exit 1, and the list restored above is left as it
    // was.
    QCOMPARE(cli({"--database", db, "restore", dir.filePath("missing.db")}).exitCode, 1);
    QCOMPARE(int(pigeons(db, 1).size()), before);
}

void TestCliFiles::listsThroughASpreadsheet()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    const QString csv = dir.filePath("list.csv");
    // before is fancier 1's list as exported; from here on the database is changed only through
    // the CSV.
    QCOMPARE(cli({"--database", db, "export-list", "--fancier", "1", csv}).exitCode, 0);
    const QStringList before = pigeons(db, 1);
    // Edited in a spreadsheet: a line added, then the list back in its place.
    QFile file(csv);
    QVERIFY(file.open(QIODevice::Append));
    // The added line ends in CRLF, as a spreadsheet writes it. Its band 1234569 is stored as
    // 0001234569, as the check below shows.
    file.write("BE,25,1234569,GRIS,F,0C0C0C0C\r\n");
    file.close();
    // Without --yes the import must ask before replacing a list that is not empty. With no
    // terminal to answer, it exits 1 and the list stays as exported.
    const Run asked = cli({"--database", db, "import-list", "--fancier", "1", csv});
    QCOMPARE(asked.exitCode, 1); // he has pigeons: asked, and no terminal answers
    QCOMPARE(pigeons(db, 1), before);
    const Run imported = cli({"--database", db, "import-list", "--fancier", "1", "--yes", csv});
    QCOMPARE(imported.exitCode, 0);
    // With --yes the whole file replaces the list: the exported pigeons plus the one added.
    QCOMPARE(pigeons(db, 1).size(), before.size() + 1);
    QVERIFY(pigeons(db, 1).contains("0001234569|0C0C0C0C"));
    // A bad line: said by its number, and nothing is taken.
    QVERIFY(file.open(QIODevice::Append));
    file.write("BE,25,1234570,,,NOTACHIP\r\n");
    file.close();
    const Run refused = cli({"--database", db, "import-list", "--fancier", "1", "--yes", csv});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("Line 5: the El. band \"NOTACHIP\""), qPrintable(refused.err));
    // The refused import takes none of the file's good lines either: the list keeps the size it
    // had after the last import.
    QCOMPARE(pigeons(db, 1).size(), before.size() + 1);
    // The fancier list into another club.
    QCOMPARE(cli({"--database", db, "export-fanciers", dir.filePath("fanciers.csv")}).exitCode, 0);
    QTemporaryDir other;
    const QString second = makeDatabase(other.path(), false);
    // The first import into the second database is refused with exit 1.
    QCOMPARE(cli({"--database", second, "import-fanciers", dir.filePath("fanciers.csv")}).exitCode,
             1); // stored already
    QString error;
    Database club = Database::open(DatabaseLocation::parse(second), &error);
    QVERIFY(club.exec("DELETE FROM fanciers"));
    club.close();
    // Once that database's fanciers are deleted, the same file goes in with exit 0.
    QCOMPARE(cli({"--database", second, "import-fanciers", dir.filePath("fanciers.csv")}).exitCode,
             0);
}

QTEST_MAIN(TestCliFiles)
#include "tst_clifiles.moc"
