// plomar-cli against the emulated clock, run as a script or a support person would.
#include "ClubSchema.h"
#include "Emulator.h"
#include "PdfText.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>

namespace
{
// The outcome of one plomar-cli run. exitCode stays -1 unless the process exited normally, so a
// crash or the kill after the 60 s limit never looks like a real exit code. out and err hold the
// whole standard output and standard error, decoded with the local 8-bit codec.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// A club database of its own in a folder, with one fancier and two pigeons.
QString makeDatabase(const QString& folder, bool withPigeons = true)
{
    // The file sits in the caller's temporary folder, so each test works on a database of its own,
    // and that database goes away with the QTemporaryDir.
    const QString path = QDir(folder).filePath("club.db");
    QString error;
    // A failed open ends the whole test binary through qFatal, printing the text left in error,
    // because no test can go on without this database.
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    if (!db.isOpen())
        qFatal("%s", qPrintable(error));
    // The fancier gets id 1, which is the --fancier 1 used throughout the tests. The exec results
    // are not checked here.
    db.exec("INSERT INTO fanciers (id, licence, name, sort, adress, zip, city, actief) VALUES "
            "(1, '12345678', 'Jan Peeters', 'JANPEETERS', 'Dorp 1', '8900', 'Ieper', 1)");
    // The two bands differ only in their last digit (…567 and …568). The first pigeon has the chip
    // 0A0B0C0D. The second has a blank sex and an empty elcode, and the link and download tests
    // rely on that empty chip.
    if (withPigeons)
        db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, color, elcode) VALUES "
                "(1, 'BE', '25', '0001234567', 'F', 'BLA', '0A0B0C0D'), "
                "(1, 'BE', '25', '0001234568', ' ', 'RODE', '')");
    // Closed before the path is handed to plomar-cli, which opens the same file in its own
    // process.
    db.close();
    return path;
}

// Returns one "band|elcode" string per pigeon of the fancier, ordered by band so that lists
// compare in a fixed order. A fresh makeDatabase gives {"0001234567|0A0B0C0D", "0001234568|"}. The
// open error is not looked at.
QStringList pigeons(const QString& path, int fancier)
{
    QString error;
    Database db = Database::open(DatabaseLocation::parse(path), &error);
    QSqlQuery q;
    db.select(q, "SELECT band, elcode FROM pigeons WHERE fancier = ? ORDER BY band", {fancier});
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + "|" + q.value(1).toString();
    // The query is released before close, so that no live query is still tied to the connection
    // when it closes.
    q = QSqlQuery();
    db.close();
    return rows;
}

// A chips file for the emulated antenna with the one chip 0E0E0E0E0E.
QString oneChip(const QTemporaryDir& dir)
{
    // The emulator is given this path through --chips. The line holds ten hex digits, while the
    // link tests expect 0E0E0E0E, eight of them, in the database.
    QFile chips(dir.filePath("chips.txt"));
    if (!chips.open(QIODevice::WriteOnly))
        qFatal("chips file");
    chips.write("0E0E0E0E0E\n");
    // The QFile closes when the function returns, so the line is written out before an Emulator
    // reads the file.
    return chips.fileName();
}

// Runs the binary named by PLOMAR_CLI with the given arguments and waits for it to end. With
// interruptAfterMs of 0 or more, it sends SIGINT after that many milliseconds, as Ctrl-C would;
// the tests then expect exit code 130.
Run cli(const QStringList& arguments, int interruptAfterMs = -1)
{
    QProcess process;
    process.start(PLOMAR_CLI, arguments);
    process.waitForStarted();
    // With standard input at end of file, any question plomar-cli asks gets no answer. The tests
    // rely on this to show that an unanswered question refuses and changes nothing.
    process.closeWriteChannel(); // no terminal, no standard input
    if (interruptAfterMs >= 0) {
        // qWait keeps processing events while it waits, unlike a plain sleep. The signal then goes
        // straight to the child's process id.
        QTest::qWait(interruptAfterMs);
        ::kill(pid_t(process.processId()), SIGINT);
    }
    // An hour-long hang cannot stall the suite: after 60 s the process is killed, its exit status
    // becomes CrashExit, and Run reports -1.
    if (!process.waitForFinished(60000))
        process.kill();
    // The exit status is checked first because exitCode means nothing after a crash. Both streams
    // are read only once the process has ended.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}
} // namespace

// Each private slot is one test case, and Qt Test runs them in declaration order. A slot ending in
// _data fills a table whose rows the slot of the same name reads through QFETCH, once per row.
class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void helpListsTheCommands();
    void usageErrors_data();
    void usageErrors();
    void everyConversationHasATimeout_data();
    void everyConversationHasATimeout();
    void clockStatus();
    void uploadAndDownloadRoundTrip();
    void unknownFancierIsRefused();
    void interruptedUploadStillFinishes();
    void interruptedLinkSavesNothing();
    void downloadNoLeavesThePigeons();
    void printListToPdf();
    void linkDownTheList();
    void linkSavesOnlyWhatItLinked_data();
    void linkSavesOnlyWhatItLinked();
    void valdarSendAndReceive();
    void valdarThereAndBackAsItWent();
    void filesAreNeverWrittenThroughALink();
    void clockTextsAndTheirFile();
    void restoreTheCopyMadeBeforeADownload();
    void listsThroughASpreadsheet();
    void uploadReadBack_data();
    void uploadReadBack();
};

void TestCli::helpListsTheCommands()
{
    // Help must name every command and option listed below, including the number 130, the exit
    // code the interrupt tests expect.
    const Run run = cli({"--help"});
    QCOMPARE(run.exitCode, 0);
    for (const char* command :
         {"clock-status", "upload", "download", "print-list", "link", "history", "restore", "send",
          "receive", "send-language", "generate-strings", "--drop-unlinked", "130"})
        QVERIFY2(run.out.contains(command), command);
    // The version line must begin with the program name followed by a space.
    QVERIFY(cli({"--version"}).out.startsWith("plomar-cli "));
}

void TestCli::usageErrors_data()
{
    // Each row pairs the arguments given after --database with a piece of the standard error text
    // that usageErrors expects next to exit code 2.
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
    QTest::newRow("fancier past the range")
        << QStringList{"send", "--fancier", "4294967297"} << "--fancier takes";
    QTest::newRow("fancier with a sign")
        << QStringList{"history", "--fancier", "+1"} << "history takes";
    QTest::newRow("option out of range")
        << QStringList{"upload", "--fancier", "1", "--option", "4"} << "from 1 to 3";
    QTest::newRow("combine not a number")
        << QStringList{"send", "--fancier", "1", "--combine", "x"} << "--combine takes";
    // Rows count from 1, so row 0 is refused outright. Row 3 is refused because makeDatabase
    // stores two pigeons for fancier 1, which gives the allowed range "1 to 2".
    QTest::newRow("row 0") << QStringList{"link", "--fancier", "1", "--single", "0"}
                           << "--single takes";
    QTest::newRow("row past the list")
        << QStringList{"link", "--fancier", "1", "--single", "3"} << "1 to 2";
    QTest::newRow("generation past the range")
        << QStringList{"restore", "--fancier", "1", "--generation", "99999999999"}
        << "--generation takes";
}

void TestCli::usageErrors()
{
    // Every row gets a fresh database, so a row that wrongly ran would still not affect the next
    // one. A mismatch prints the whole standard error.
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    const Run run = cli(QStringList{"--database", db} + arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
}

void TestCli::everyConversationHasATimeout_data()
{
    // The emulator arguments are passed to Emulator unchanged. Each row expects exit code 3 and
    // the given text once --timeout 1 has run out.
    QTest::addColumn<QStringList>("emulator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::newRow("clock never ready")
        << QStringList{"--busy", "100000:50"} << QStringList{"clock-status"}
        << "did not answer ready within 1 s";
    QTest::newRow("upload: a pigeon refused again and again")
        << QStringList{"--busy", "100000:52"} << QStringList{"upload", "--fancier", "1"}
        << "did not finish within 1 s";
    QTest::newRow("download: a clock that stays busy")
        << QStringList{"--busy", "100000:50"} << QStringList{"download", "--yes"}
        << "did not finish within 1 s";
    QTest::newRow("clock texts: a clock that stays busy")
        << QStringList{"--busy", "100000:50", "--clock", "fleety"} << QStringList{"send-language"}
        << "did not finish within 1 s";
    QTest::newRow("send to a silent Valdar clock")
        << QStringList{"--valdar-silent"} << QStringList{"send", "--fancier", "1"}
        << "did not finish within 1 s";
    QTest::newRow("antenna without a chip")
        << QStringList{} << QStringList{"link", "--fancier", "1"} << "ran out: nothing was saved";
}

void TestCli::everyConversationHasATimeout()
{
    QFETCH(QStringList, emulator);
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    {
        QString error;
        Database club = Database::open(DatabaseLocation::parse(db), &error);
        // A language row is stored for every row of this test, so the send-language case does not
        // meet an empty language table.
        QVERIFY(club.exec("INSERT INTO language (id, \"default\", other, spaans) VALUES (1, "
                          "'RACE', 'RACE', 'RACE')"));
    }
    Emulator clock(emulator);
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // Taken before the run so the check at the end can show that a timed-out conversation left
    // fancier 1's pigeons untouched.
    const QStringList pigeonsBefore = pigeons(db, 1);
    // --timeout 1 is appended after each row's own arguments, which is why every expected text
    // says "1 s".
    const Run run = cli(QStringList{"--database", db} + arguments +
                        QStringList{"--timeout", "1", "--port", clock.device()});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QCOMPARE(pigeons(db, 1), pigeonsBefore);
}

void TestCli::clockStatus()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    // The second argument 3 goes together with the port name COM3 used below in place of
    // clock.device().
    Emulator clock({"--status-text", "FLEETY 3.0"}, 3);
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const Run run = cli({"--database", db, "clock-status", "--port", "COM3"});
    QCOMPARE(run.exitCode, 0);
    // The clock's status text is the only thing on standard output; progress goes to standard
    // error.
    QCOMPARE(run.out.trimmed(), QString("FLEETY 3.0"));
    // Through the club antenna box: opened first, closed after.
    const Run boxed = cli({"--database", db, "clock-status", "--port", "COM3", "--club-antenna"});
    QCOMPARE(boxed.exitCode, 0);
    QCOMPARE(boxed.out.trimmed(), QString("FLEETY 3.0"));
    // Everything after the first entry of received(true) must be exactly these three lines, in
    // this order. The third line is also the last frame expected after an interrupted club-antenna
    // upload.
    QCOMPARE(clock.received(true).mid(1),
             QStringList({"0: 6C 00 CA 02 00 00", "0: 6C 82 50 01 00", "0: 6C 00 CB 02 00 00"}));
    // A port path that does not exist gives exit code 1, not the usage code 2 or the timeout code
    // 3.
    const Run missing = cli({"--database", db, "clock-status", "--port", dir.filePath("none")});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains("cannot be used"), qPrintable(missing.err));
}

void TestCli::uploadAndDownloadRoundTrip()
{
    QTemporaryDir dir;
    const QString from = makeDatabase(dir.path());
    Emulator clock({"--clock", "fleety"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const Run up = cli({"--database", from, "upload", "--fancier", "1", "--clock", "fleety",
                        "--port", clock.device()});
    QCOMPARE(up.exitCode, 0);
    // The upload's progress on standard error must include the clock's ready text and the number
    // 999999.
    QVERIFY2(up.err.contains("FLEETY READY"), qPrintable(up.err));
    QVERIFY(up.err.contains("999999"));
    // The last line the emulator received is compared as text; the interrupted upload test counts
    // this same line.
    QCOMPARE(clock.received().constLast(), QString("6C 82 56 01 00"));

    // Into another club's database: the fancier is new there.
    QTemporaryDir other;
    // The target gets no pigeons and then no fanciers, so the download meets a fancier this
    // database does not know.
    const QString to = makeDatabase(other.path(), false);
    QString error;
    {
        Database db = Database::open(DatabaseLocation::parse(to), &error);
        db.exec("DELETE FROM fanciers");
        db.close();
    }
    const Run down =
        cli({"--database", to, "download", "--clock", "fleety", "--port", clock.device()});
    QCOMPARE(down.exitCode, 0);
    QVERIFY2(down.err.contains("Read fancier"), qPrintable(down.err));
    // No pigeon ends up under id 1 here, which is why they are read back below with no fancier
    // filter.
    QCOMPARE(pigeons(to, 1).size(), 0);
    QStringList expected = pigeons(from, 1);
    QStringList got;
    {
        Database db = Database::open(DatabaseLocation::parse(to), &error);
        QSqlQuery q;
        db.select(q, "SELECT band, elcode FROM pigeons ORDER BY band");
        while (q.next())
            got << q.value(0).toString() + "|" + q.value(1).toString();
        q = QSqlQuery();
        db.close();
    }
    // The pigeon without a chip went as "00000000".
    expected[1] = "0001234568|00000000";
    QCOMPARE(got, expected);
}

void TestCli::unknownFancierIsRefused()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const Run run = cli({"--database", db, "upload", "--fancier", "9", "--port", clock.device()});
    QCOMPARE(run.exitCode, 1);
    // Fancier 9 does not exist. The refusal comes with exit code 1, and received() stays empty, so
    // the clock was never spoken to.
    QVERIFY2(run.err.contains("no fancier with the id 9"), qPrintable(run.err));
    QVERIFY(clock.received().isEmpty());
}

void TestCli::interruptedUploadStillFinishes()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({"--no-answer", "100:51"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // The interrupt comes 1500 ms into an upload whose emulator was started with --no-answer. The
    // run must still end with 130 after finishing what it had started.
    const Run run = cli(
        {"--database", db, "upload", "--fancier", "1", "--port", clock.device(), "--club-antenna"},
        1500);
    QCOMPARE(run.exitCode, 130);
    const QStringList received = clock.received();
    // The line checked at the end of the round trip appears exactly once, and the last line is the
    // one that closes a club-antenna run in clockStatus.
    QCOMPARE(received.count("6C 82 56 01 00"), 1);
    QCOMPARE(received.constLast(), QString("6C 00 CB 02 00 00"));
}

void TestCli::interruptedLinkSavesNothing()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({"--chip-wait", "50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const Run run =
        cli({"--database", db, "link", "--fancier", "1", "--port", clock.device()}, 1500);
    QCOMPARE(run.exitCode, 130);
    // The interrupt message names row 2. The stored list must be exactly the one makeDatabase
    // wrote, so nothing from the interrupted link is saved.
    QVERIFY2(run.err.contains("row 2"), qPrintable(run.err));
    QCOMPARE(pigeons(db, 1), QStringList({"0001234567|0A0B0C0D", "0001234568|"}));
}

void TestCli::downloadNoLeavesThePigeons()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // The upload first fills the emulated clock with fancier 1's list, so the downloads below have
    // something to read.
    QCOMPARE(cli({"--database", db, "upload", "--fancier", "1", "--port", clock.device()}).exitCode,
             0);
    const Run no =
        cli({"--database", db, "download", "--clock", "omnira", "--no", "--port", clock.device()});
    // --no answers the question by refusing, with exit code 1, and both pigeons stay.
    QCOMPARE(no.exitCode, 1);
    QCOMPARE(pigeons(db, 1).size(), 2);
    // Without --yes or --no and without a terminal: refused, nothing deleted.
    const Run asked =
        cli({"--database", db, "download", "--clock", "omnira", "--port", clock.device()});
    QCOMPARE(asked.exitCode, 1);
    QVERIFY2(asked.err.contains("--yes or --no"), qPrintable(asked.err));
    QCOMPARE(pigeons(db, 1).size(), 2);
}

void TestCli::printListToPdf()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    const QString pdf = dir.filePath("list.pdf");
    const Run run = cli({"--database", db, "print-list", "--fancier", "1", "--pdf", pdf});
    QCOMPARE(run.exitCode, 0);
    QStringList words;
    // Only the text of each word is compared. The band is printed as country-year-band, for
    // example BE-25-0001234567.
    for (const PdfWord& w : ReadPdfWords(pdf))
        words << w.text;
    QVERIFY2(words.contains("BE-25-0001234567"), qPrintable(words.join(' ')));
    QVERIFY(words.contains("BE-25-0001234568"));
    QVERIFY(words.contains("0A0B0C0D"));
    // Fancier 4 does not exist, so print-list fails with exit code 1.
    QCOMPARE(cli({"--database", db, "print-list", "--fancier", "4", "--pdf", pdf}).exitCode, 1);
}

void TestCli::linkDownTheList()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({"--chips", oneChip(dir)});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const Run run = cli({"--database", db, "link", "--fancier", "1", "--port", clock.device()});
    QCOMPARE(run.exitCode, 0);
    // The first pigeon keeps its chip. The emulator's single chip lands on the second, stored as
    // its first eight hex digits.
    QCOMPARE(pigeons(db, 1), QStringList({"0001234567|0A0B0C0D", "0001234568|0E0E0E0E"}));
}

void TestCli::linkSavesOnlyWhatItLinked_data()
{
    QTest::addColumn<bool>("dropUnlinked");
    QTest::newRow("unlinked pigeons stay") << false;
    QTest::newRow("--drop-unlinked drops them") << true;
}

void TestCli::linkSavesOnlyWhatItLinked()
{
    // Both rows take the same path up to the successful link; the row only decides whether
    // --drop-unlinked is passed and which text and list are expected.
    QFETCH(bool, dropUnlinked);
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    {
        QString error;
        Database open = Database::open(DatabaseLocation::parse(db), &error);
        // A third pigeon without a chip, so there is one row the link below does not reach.
        QVERIFY(open.exec("INSERT INTO pigeons (fancier, country, year, band, elcode) "
                          "VALUES (1, 'BE', '25', '0001234569', '')"));
        open.close();
    }
    const QStringList before = pigeons(db, 1);
    {
        // The antenna does not answer: an error, and the stored list is untouched.
        Emulator refusing({"--refuse", "A0=3"});
        QVERIFY2(refusing.started(), qPrintable(refusing.error()));
        const Run run = cli({"--database", db, "link", "--fancier", "1", "--single", "2", "--port",
                             refusing.device()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("nothing was saved"), qPrintable(run.err));
        // A failed link must leave exactly the list read before it, including the empty elcode of
        // the third pigeon.
        QCOMPARE(pigeons(db, 1), before);
    }
    Emulator clock({"--chips", oneChip(dir)});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // --single 2 links only the second row; with one chip available it gets 0E0E0E0E.
    QStringList arguments = {"--database", db,  "link",   "--fancier",   "1",
                             "--single",   "2", "--port", clock.device()};
    if (dropUnlinked)
        arguments << "--drop-unlinked";
    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, 0);
    QStringList expected = {"0001234567|0A0B0C0D", "0001234568|0E0E0E0E"};
    // A linked row read again asks whether to replace its chip: --no answers it.
    {
        Emulator again({"--chips", oneChip(dir)});
        QVERIFY2(again.started(), qPrintable(again.error()));
        const Run kept = cli({"--database", db, "link", "--fancier", "1", "--single", "1", "--no",
                              "--port", again.device()});
        QCOMPARE(kept.exitCode, 0);
        QVERIFY2(kept.err.contains("Replace it ? no"), qPrintable(kept.err));
    }
    if (!dropUnlinked)
        expected << "0001234569| "; // still stored, without a chip
    QCOMPARE(pigeons(db, 1), expected);
    // The text is checked on the --single 2 run, not on the --no run.
    QVERIFY2(run.err.contains(dropUnlinked ? "left the list" : "still without an electronic band"),
             qPrintable(run.err));

    // The list before the save is kept and comes back.
    const Run history = cli({"--database", db, "history", "--fancier", "1"});
    QCOMPARE(history.exitCode, 0);
    // One line after both successful link runs, and its counts match the list as it was before the
    // first save: three pigeons, one with a chip.
    QCOMPARE(history.out.count('\n'), 1);
    QVERIFY2(history.out.contains("3 pigeons, 1 with an El. band"), qPrintable(history.out));
    const Run restored = cli({"--database", db, "restore", "--fancier", "1"});
    QCOMPARE(restored.exitCode, 0);
    // It comes back as every list is stored: no chip is the one blank.
    QStringList restoredAs = before;
    // Only rows ending straight after the bar get a blank; for example "0001234569|" becomes
    // "0001234569| ", while "0001234567|0A0B0C0D" stays as it is.
    for (QString& row : restoredAs)
        row.replace(QRegularExpression("\\|$"), "| ");
    QCOMPARE(pigeons(db, 1), restoredAs);
    // The list it replaced is kept in turn.
    QCOMPARE(cli({"--database", db, "history", "--fancier", "1"}).out.count('\n'), 2);
}

void TestCli::filesAreNeverWrittenThroughALink()
{
    // A link planted at the name in a shared folder: export and print refuse it, and the file
    // it points at stays as it was.
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    // The file the links point at; its content is compared after each refused command.
    const QString precious = dir.filePath("precious.txt");
    {
        QFile f(precious);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me\n");
    }
    // In each command the target file is the last argument, which the loop takes with constLast.
    const QStringList commands[] = {
        {"export-fanciers", dir.filePath("fanciers.csv")},
        {"export-list", "--fancier", "1", dir.filePath("list.csv")},
        {"print-list", "--fancier", "1", "--pdf", dir.filePath("list.pdf")},
    };
    for (const QStringList& command : commands) {
        const QString target = command.constLast();
        // The link is made before the run, so plomar-cli finds a symbolic link already at the name
        // it was told to write.
        QVERIFY(QFile::link(precious, target));
        const Run run = cli(QStringList{"--database", db} + command);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("is a link"), qPrintable(run.err));
        QFile f(precious);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me\n"));
        // The link itself must still be there, neither replaced nor removed.
        QVERIFY(QFileInfo(target).isSymLink());
    }
    // Nor over the database itself or its log, however the name is written.
    const QStringList names = {db, db + "-wal",
                               QFileInfo(db).absolutePath() + "/./" + QFileInfo(db).fileName()};
    for (const QString& name : names) {
        const QStringList over[] = {{"export-fanciers", name},
                                    {"export-list", "--fancier", "1", name},
                                    {"print-list", "--fancier", "1", "--pdf", name},
                                    {"generate-strings", name}};
        for (const QStringList& command : over) {
            const Run run = cli(QStringList{"--database", db} + command);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains("is the database itself"),
                     qPrintable(command.join(' ') + ": " + run.err));
        }
    }
    QString error;
    Database club = Database::open(DatabaseLocation::parse(db), &error);
    // After all the refused writes, SQLite's integrity check must still report "ok" and the one
    // fancier must still be stored.
    QCOMPARE(club.scalar("PRAGMA integrity_check").toString(), QString("ok"));
    QCOMPARE(club.scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    club.close();
}

void TestCli::valdarThereAndBackAsItWent()
{
    // Fanciers without a licence, a one-letter country, a one-digit year, a chip in small
    // letters, and a list with one band twice (written two ways): through plomar-cli to the
    // Valdar clock and back, each list comes back as it went or is refused before anything
    // is stored.
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path(), false);
    // Returns "country|year|band|sex|elcode" per pigeon, ordered by band, so that sex and country
    // survive the comparison too.
    auto listOf = [&db](int fancier) {
        QString error;
        Database club = Database::open(DatabaseLocation::parse(db), &error);
        QSqlQuery q;
        club.select(
            q,
            "SELECT country, year, band, sex, elcode FROM pigeons WHERE fancier = ? ORDER BY band",
            {fancier});
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString()}
                        .join('|');
        q = QSqlQuery();
        club.close();
        return rows;
    };
    {
        QString error;
        Database club = Database::open(DatabaseLocation::parse(db), &error);
        // Fanciers 2 and 3 are stored with a one-blank licence.
        QVERIFY(club.exec("INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (2, ' ', "
                          "'Els Goris', 'ELSGORIS', 1), "
                          "(3, ' ', 'Piet Goris', 'PIETGORIS', 1)"));
        // Els (2): country B, year 26, a lower-case chip; NL with year 5. Piet (3): band 7777771
        // and 0007777771, the same band written two ways.
        QVERIFY(club.exec(
            "INSERT INTO pigeons (fancier, country, year, band, sex, color, elcode) VALUES "
            "(2, 'B', '26', '0001234567', 'F', 'BLA', '0a0b0c0d'), (2, 'NL', '5', '0000000042', ' "
            "', '', '1A1B1C1D'), "
            "(3, 'BE', '25', '7777771', ' ', '', '2A2B2C2D'), (3, 'BE', '25', '0007777771', ' ', "
            "'', '3A3B3C3D')"));
        club.close();
    }
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const QStringList els = listOf(2);
    // --verify makes the send read the list back; the text of a successful check appears in
    // valdarSendAndReceive.
    QCOMPARE(cli({"--database", db, "send", "--fancier", "2", "--verify", "--port", clock.device()})
                 .exitCode,
             0);
    const Run back =
        cli({"--database", db, "receive", "--fancier", "2", "--yes", "--port", clock.device()});
    QVERIFY2(back.exitCode == 0, qPrintable(back.err));
    QStringList expected = els;
    expected.replaceInStrings("0a0b0c0d", "0A0B0C0D"); // a chip is kept in capitals
    // The only difference after the round trip is the chip in capitals; country, year, band and
    // sex return as they were sent.
    QCOMPARE(listOf(2), expected);
    // Piet's list holds one band twice: the clock could not give it back, so it is refused
    // before anything goes, and the clock keeps Els's list.
    const QStringList piet = listOf(3);
    // The number of transcript lines with this text before Piet's send; the same count afterwards
    // shows that the refused send wrote nothing to the clock.
    const int sends = int(clock.transcript().filter("VALDAR ESC 1").size());
    const Run refused = cli({"--database", db, "send", "--fancier", "3", "--port", clock.device()});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(
                 "BE-25-7777771: the band is in the list twice (also BE-25-0007777771)"),
             qPrintable(refused.err));
    QVERIFY2(refused.err.contains("nothing was sent"), qPrintable(refused.err));
    QCOMPARE(clock.transcript().filter("VALDAR ESC 1").size(), sends);
    QCOMPARE(listOf(3), piet);
    // Read after New, Els's list: each chip is hers already, so none can be stored and no
    // fancier is made for it.
    const Run none = cli({"--database", db, "receive", "--new", "--yes", "--port", clock.device()});
    QCOMPARE(none.exitCode, 1);
    QVERIFY2(none.err.contains("None of the clock's 2 pigeons can be stored"),
             qPrintable(none.err));
    // Exit code 1, no pigeons under fancier 4, and Els's list unchanged.
    QCOMPARE(listOf(4), QStringList());
    QCOMPARE(listOf(2), expected);
}

void TestCli::valdarSendAndReceive()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // makeDatabase's fancier 1 with its two pigeons.
    const Run sent = cli({"--database", db, "send", "--fancier", "1", "--port", clock.device()});
    QCOMPARE(sent.exitCode, 0);
    // The badge rows are blank: the clock keeps its own badges.
    QVERIFY2(sent.err.contains("Sent to the clock: the fancier and 2 pigeons."),
             qPrintable(sent.err));
    QVERIFY(sent.err.contains("100 %"));
    // The clock's fancier is stored already: a licence is stored once, so not as a new one.
    const Run refused =
        cli({"--database", db, "receive", "--new", "--yes", "--port", clock.device()});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("who is stored already as \"Jan Peeters\""),
             qPrintable(refused.err));
    QVERIFY2(refused.err.contains("Nothing was stored."), qPrintable(refused.err));
    QCOMPARE(pigeons(db, 2), QStringList());
    {
        QString error;
        Database club = Database::open(DatabaseLocation::parse(db), &error);
        // With another licence stored for fancier 1, the clock's fancier is no longer the same
        // licence, and --new gets past that check.
        QVERIFY(club.exec("UPDATE fanciers SET licence = '87654321' WHERE id = 1"));
    }
    // As a new fancier one of his chips is on another fancier's pigeon: one chip is one
    // pigeon's, so that pigeon is named before anything is stored, and left out on Yes.
    const QString named = "BE-25-1234567 (pigeon 1 of the clock): the El. band 0A0B0C0D is on "
                          "pigeon BE-25-0001234567 of "
                          "Jan Peeters already";
    // Without --yes the conflict is named and the unanswered question refuses; nothing is stored
    // under fancier 2.
    const Run asked = cli({"--database", db, "receive", "--new", "--port", clock.device()});
    QCOMPARE(asked.exitCode, 1);
    QVERIFY2(asked.err.contains(named), qPrintable(asked.err));
    QCOMPARE(pigeons(db, 2), QStringList());
    const Run read = cli({"--database", db, "receive", "--new", "--yes", "--port", clock.device()});
    QCOMPARE(read.exitCode, 0);
    QVERIFY2(read.err.contains(named), qPrintable(read.err));
    // The clock's two pigeons: the one whose chip Jan already has is left out, the other is
    // stored.
    QVERIFY2(read.err.contains("with 1 pigeon (1 of the clock's left out)."), qPrintable(read.err));
    QVERIFY2(read.err.contains("Stored as fancier 2."), qPrintable(read.err));
    // The clock keeps seven digits of a band; a pigeon without a chip stays one.
    QCOMPARE(pigeons(db, 2), QStringList({"1234568| "}));
    // Into a fancier with pigeons: the question, answered No without a terminal.
    QCOMPARE(
        cli({"--database", db, "receive", "--fancier", "1", "--port", clock.device()}).exitCode, 1);
    // Fancier 9 does not exist, so send fails with exit code 1.
    QCOMPARE(cli({"--database", db, "send", "--fancier", "9", "--port", clock.device()}).exitCode,
             1);
    // The list read back: the same, or what the clock lost.
    const Run verified =
        cli({"--database", db, "send", "--fancier", "1", "--verify", "--port", clock.device()});
    QCOMPARE(verified.exitCode, 0);
    QVERIFY2(verified.err.contains("The clock holds every pigeon as it was sent."),
             qPrintable(verified.err));
    // A fresh emulator with --valdar-damage 1; the verify reports the first band as missing.
    Emulator damaged({"--valdar-damage", "1"});
    QVERIFY2(damaged.started(), qPrintable(damaged.error()));
    const Run lost =
        cli({"--database", db, "send", "--fancier", "1", "--verify", "--port", damaged.device()});
    QCOMPARE(lost.exitCode, 1);
    QVERIFY2(lost.err.contains("missing in the clock: BE-25-1234567"), qPrintable(lost.err));

    // A clock that never answers: --timeout ends it, and Ctrl-C does too.
    Emulator silent({"--valdar-silent"});
    QVERIFY2(silent.started(), qPrintable(silent.error()));
    const Run late = cli(
        {"--database", db, "send", "--fancier", "1", "--timeout", "1", "--port", silent.device()});
    QCOMPARE(late.exitCode, 3);
    QVERIFY2(late.err.contains("did not finish within 1 s"), qPrintable(late.err));
    // Ctrl-C after 700 ms against the silent clock gives 130, and fancier 1 still has both
    // pigeons.
    QCOMPARE(
        cli({"--database", db, "receive", "--fancier", "1", "--yes", "--port", silent.device()},
            700)
            .exitCode,
        130);
    QCOMPARE(pigeons(db, 1).size(), 2);
    // A clock that refuses a pigeon at once, for ever: --timeout and Ctrl-C end it all the same.
    Emulator refusing({"--valdar-refuse", "1000000:5"});
    QVERIFY2(refusing.started(), qPrintable(refusing.error()));
    // Against a clock that keeps refusing, --timeout 1 gives 3 and an interrupt gives 130, as with
    // the silent clock.
    QCOMPARE(cli({"--database", db, "send", "--fancier", "1", "--timeout", "1", "--port",
                  refusing.device()})
                 .exitCode,
             3);
    QCOMPARE(cli({"--database", db, "send", "--fancier", "1", "--port", refusing.device()}, 700)
                 .exitCode,
             130);
}

void TestCli::clockTextsAndTheirFile()
{
    QTemporaryDir dir;
    const QString path = makeDatabase(dir.path(), false);
    {
        QString error;
        Database db = Database::open(DatabaseLocation::parse(path), &error);
        // Two texts in three columns. The other column holds WEDVLUCHT with a blank on both sides.
        QVERIFY(db.exec("INSERT INTO language (id, \"default\", other, spaans) VALUES "
                        "(1, 'RACE', ' WEDVLUCHT ', 'CARRERA'), (2, 'TIME', 'TIJD', 'HORA')"));
        db.close();
    }
    QTemporaryDir memory;
    // The emulator's memory file sits in a folder of its own, apart from the database folder.
    Emulator clock({"--memory", memory.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const Run sent = cli({"--database", path, "send-language", "--port", clock.device()});
    QCOMPARE(sent.exitCode, 0);
    // The expected line ends straight after WEDVLUCHT, so the stored trailing blank does not come
    // before the newline.
    QVERIFY2(sent.err.contains("Text : 1 / 2  WEDVLUCHT\n"), qPrintable(sent.err));
    QVERIFY2(sent.err.contains("Sent to the clock: 2 texts."), qPrintable(sent.err));
    QCOMPARE(clock.transcript().filter("LANGUAGE STORED 2 texts").size(), 1);

    // A file in a folder that does not exist is refused, and the folder is not created.
    QCOMPARE(
        cli({"--database", path, "generate-strings", dir.filePath("missing/teksten.txt")}).exitCode,
        1);
    QVERIFY(!QFile::exists(dir.filePath("missing")));
    const QString file = dir.filePath("teksten.txt");
    const Run written = cli({"--database", path, "generate-strings", file});
    QCOMPARE(written.exitCode, 0);
    // The path written to is named on standard error.
    QVERIFY2(written.err.contains(file), qPrintable(written.err));
    QFile text(file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    // Four lines each ending in a newline split into five parts, the last one empty.
    QCOMPARE(text.readAll().split('\n').size(), 5); // four lines, each ended
    // Without a file name, generate-strings is a usage error, exit code 2.
    QCOMPARE(cli({"--database", path, "generate-strings"}).exitCode, 2);
}

void TestCli::restoreTheCopyMadeBeforeADownload()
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
        // A third pigeon added only in the database, after the upload.
        QVERIFY(club.exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES (1, "
                          "'BE', '25', '0001234599', '0F0F0F0F')"));
        club.close();
    }
    const int before = int(pigeons(db, 1).size());
    QCOMPARE(
        cli({"--database", db, "download", "--clock", "omnira", "--yes", "--port", clock.device()})
            .exitCode,
        0);
    // The download replaces the list with the clock's two pigeons, so the count goes from 3 to 2.
    QCOMPARE(int(pigeons(db, 1).size()), before - 1);
    const Run listed = cli({"--database", db, "backups"});
    QCOMPARE(listed.exitCode, 0);
    // backups prints one copy per line; exactly one is expected, and its name ends in
    // -download.db.
    const QStringList copies = listed.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(copies.size(), 1);
    QVERIFY2(copies.constFirst().endsWith("-download.db"), qPrintable(listed.out));
    // Restoring that copy brings back the three pigeons, the one added after the upload included.
    const Run restored = cli({"--database", db, "restore", copies.constFirst()});
    QCOMPARE(restored.exitCode, 0);
    QCOMPARE(int(pigeons(db, 1).size()), before);
    // A copy made by hand goes back the same way; a file that is none is refused.
    QCOMPARE(cli({"--database", db, "backup", dir.filePath("by-hand.db")}).exitCode, 0);
    // missing.db does not exist. The restore fails with exit code 1 and the pigeon count stays.
    QCOMPARE(cli({"--database", db, "restore", dir.filePath("missing.db")}).exitCode, 1);
    QCOMPARE(int(pigeons(db, 1).size()), before);
}

void TestCli::listsThroughASpreadsheet()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    const QString csv = dir.filePath("list.csv");
    QCOMPARE(cli({"--database", db, "export-list", "--fancier", "1", csv}).exitCode, 0);
    const QStringList before = pigeons(db, 1);
    // Edited in a spreadsheet: a line added, then the list back in its place.
    QFile file(csv);
    QVERIFY(file.open(QIODevice::Append));
    // Lines end in CR LF here, so import-list is given lines with carriage returns.
    file.write("BE,25,1234569,GRIS,F,0C0C0C0C\r\n");
    file.close();
    const Run asked = cli({"--database", db, "import-list", "--fancier", "1", csv});
    // Fancier 1 has pigeons already, and with no terminal to answer the question the import is
    // refused and the list stays as it was.
    QCOMPARE(asked.exitCode, 1); // he has pigeons: asked, and no terminal answers
    QCOMPARE(pigeons(db, 1), before);
    const Run imported = cli({"--database", db, "import-list", "--fancier", "1", "--yes", csv});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(pigeons(db, 1).size(), before.size() + 1);
    // The seven-digit band 1234569 from the file is stored as the ten-digit 0001234569.
    QVERIFY(pigeons(db, 1).contains("0001234569|0C0C0C0C"));
    // A bad line: said by its number, and nothing is taken.
    QVERIFY(file.open(QIODevice::Append));
    file.write("BE,25,1234570,,,NOTACHIP\r\n");
    file.close();
    const Run refused = cli({"--database", db, "import-list", "--fancier", "1", "--yes", csv});
    QCOMPARE(refused.exitCode, 1);
    // The message counts lines of the file, and the bad one is the fifth. The import is refused as
    // a whole, so the count stays at before + 1.
    QVERIFY2(refused.err.contains("Line 5: the El. band \"NOTACHIP\""), qPrintable(refused.err));
    QCOMPARE(pigeons(db, 1).size(), before.size() + 1);
    // The fancier list into another club.
    QCOMPARE(cli({"--database", db, "export-fanciers", dir.filePath("fanciers.csv")}).exitCode, 0);
    QTemporaryDir other;
    const QString second = makeDatabase(other.path(), false);
    // makeDatabase always stores fancier 1, so importing the same fancier into the second club
    // fails with exit code 1.
    QCOMPARE(cli({"--database", second, "import-fanciers", dir.filePath("fanciers.csv")}).exitCode,
             1); // stored already
    QString error;
    Database club = Database::open(DatabaseLocation::parse(second), &error);
    QVERIFY(club.exec("DELETE FROM fanciers"));
    club.close();
    // Once its fanciers are deleted, the same file imports with exit code 0.
    QCOMPARE(cli({"--database", second, "import-fanciers", dir.filePath("fanciers.csv")}).exitCode,
             0);
}

void TestCli::uploadReadBack_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("band"); // as the clock keeps the third pigeon's band
    // The Omnira keeps seven digits of the band, the Fleety all ten.
    QTest::newRow("Omnira") << "omnira"
                            << "1234569";
    QTest::newRow("Fleety, which holds another fancier too") << "fleety"
                                                             << "0001234569";
}

void TestCli::uploadReadBack()
{
    QFETCH(QString, clock);
    QFETCH(QString, band);
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    {
        QString error;
        Database club = Database::open(DatabaseLocation::parse(db), &error);
        // A third pigeon with the chip 0F0F0F0F; the damaged clock below changes this chip.
        QVERIFY(club.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                          "(1, 'BE', '25', '0001234569', ' ', '0F0F0F0F')"));
        // Fancier 2 with one pigeon of its own, uploaded first so the good clock already holds
        // another fancier when fancier 1 is sent.
        QVERIFY(club.exec(
            "INSERT INTO fanciers (id, licence, name, actief) VALUES (2, '87654321', 'Piet', 1)"));
        QVERIFY(club.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                          "(2, 'NL', '24', '0000000001', ' ', '0E0E0E0E')"));
        club.close();
    }
    // The clock type is appended to every upload so that plomar-cli speaks to the emulator as the
    // same clock.
    const QStringList type{"--clock", clock};
    Emulator good({"--clock", clock});
    QVERIFY2(good.started(), qPrintable(good.error()));
    QCOMPARE(
        cli(QStringList{"--database", db, "upload", "--fancier", "2", "--port", good.device()} +
            type)
            .exitCode,
        0);
    const Run same = cli(QStringList{"--database", db, "upload", "--fancier", "1", "--verify",
                                     "--port", good.device()} +
                         type);
    QCOMPARE(same.exitCode, 0);
    QVERIFY2(same.err.contains("The clock holds every pigeon as it was sent."),
             qPrintable(same.err));
    // A clock that loses the second record and changes the chip of the third.
    Emulator damaged({"--damage", "2", "--clock", clock});
    QVERIFY2(damaged.started(), qPrintable(damaged.error()));
    const Run lost = cli(QStringList{"--database", db, "upload", "--fancier", "1", "--verify",
                                     "--port", damaged.device()} +
                         type);
    QCOMPARE(lost.exitCode, 1);
    // The missing band is the third pigeon's band with its last digit turned to 8. For example,
    // Omnira "1234569" becomes "123456" + "8" = "1234568", and Fleety gives "0001234568".
    QVERIFY2(lost.err.contains("missing in the clock: BE-25-" + band.left(band.size() - 1) + "8"),
             qPrintable(lost.err));
    QVERIFY2(lost.err.contains("another chip in the clock: BE-25-" + band +
                               ": 0F0F0F0F here, 0F0F0F00 in the clock"),
             qPrintable(lost.err));
    // No pigeon is reported as present in the clock but not sent.
    QVERIFY2(!lost.err.contains("in the clock, not sent"), qPrintable(lost.err));
    // An upload with --clock valdar is a usage error, exit code 2, even with no --database or
    // --port given.
    QCOMPARE(cli({"--database", db, "upload", "--fancier", "1", "--clock", "valdar", "--verify"})
                 .exitCode,
             2);
}

// QTEST_MAIN supplies main(). The moc output is included because TestCli, a Q_OBJECT class, is
// declared in this .cpp file.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
