// plomar-cli's clock commands against the emulated clocks: exit codes, timeouts, Ctrl-C and what is
// stored.
#include "CliFixture.h"

#include <QtTest>

// Each slot runs as one QtTest test; the helpers used here (makeDatabase, Emulator, cli, pigeons,
// oneChip, Database) come in through CliFixture.h. Every test builds its own database in a
// QTemporaryDir, so no test sees another's data.
class TestCliClock : public CliFixture
{
    Q_OBJECT
private Q_SLOTS:
    // A slot ending in _data only adds rows; QtTest then runs the slot of the same name once per
    // row, and QFETCH reads that row's columns by the names given in addColumn.
    void everyConversationHasATimeout_data();
    void everyConversationHasATimeout();
    void clockStatus();
    void uploadAndDownloadRoundTrip();
    void unknownFancierIsRefused();
    void interruptedUploadStillFinishes();
    void interruptedLinkSavesNothing();
    void downloadNoLeavesThePigeons();
    void linkDownTheList();
    void linkSavesOnlyWhatItLinked_data();
    void linkSavesOnlyWhatItLinked();
    void valdarSendAndReceive();
    void valdarThereAndBackAsItWent();
    void uploadReadBack_data();
    void uploadReadBack();
};

// Each row gives the emulator its options, the plomar-cli command to run and a piece of the
// message stderr must hold once the one-second timeout has ended the conversation.
void TestCliClock::everyConversationHasATimeout_data()
{
    QTest::addColumn<QStringList>("emulator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    // The wording tells the phases apart: a clock that never gets ready fails with "did not answer
    // ready", while a clock that gets ready but stays busy fails with "did not finish".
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
    // With no emulator options there is no chip to read, so link runs into the timeout too, and
    // its message has to say that nothing reached the database.
    QTest::newRow("antenna without a chip")
        << QStringList{} << QStringList{"link", "--fancier", "1"} << "ran out: nothing was saved";
}

// Every row takes the same path: seed, start the emulator, run with --timeout 1, then check the
// exit code, the message and that fancier 1's pigeons did not change.
void TestCliClock::everyConversationHasATimeout()
{
    QFETCH(QStringList, emulator);
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    {
        QString error;
        Database club = Database::open(DatabaseLocation::parse(db), &error);
        // The language row is stored for every data row alike, so every row starts from the same
        // database, including the send-language row.
        QVERIFY(club.exec("INSERT INTO language (id, \"default\", other, spaans) VALUES (1, "
                          "'RACE', 'RACE', 'RACE')"));
    }
    Emulator clock(emulator);
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // The snapshot is compared again at the end: a conversation cut off by the timeout must not
    // have changed fancier 1's list, downloads included.
    const QStringList pigeonsBefore = pigeons(db, 1);
    // --database comes first and --timeout and --port last, so each row's arguments only need the
    // command and its own options.
    const Run run = cli(QStringList{"--database", db} + arguments +
                        QStringList{"--timeout", "1", "--port", clock.device()});
    // 3 is the exit code every timeout must give, apart from 1 for a refused or failed run and 130
    // for Ctrl-C.
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QCOMPARE(pigeons(db, 1), pigeonsBefore);
}

void TestCliClock::clockStatus()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    // The extra 3 goes with the port name "COM3" used below instead of clock.device(), so the runs
    // reach the emulator under that name.
    Emulator clock({"--status-text", "FLEETY 3.0"}, 3);
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const Run run = cli({"--database", db, "clock-status", "--port", "COM3"});
    QCOMPARE(run.exitCode, 0);
    // Trimmed so a trailing newline on stdout does not matter; the status text must come through
    // unchanged.
    QCOMPARE(run.out.trimmed(), QString("FLEETY 3.0"));
    // Through the club antenna box: opened first, closed after.
    const Run boxed = cli({"--database", db, "clock-status", "--port", "COM3", "--club-antenna"});
    QCOMPARE(boxed.exitCode, 0);
    QCOMPARE(boxed.out.trimmed(), QString("FLEETY 3.0"));
    // mid(1) drops the first recorded entry; the rest must match these three frames exactly, so
    // any extra frame, missing frame or other order fails the test.
    QCOMPARE(clock.received(true).mid(1),
             QStringList({"0: 6C 00 CA 02 00 00", "0: 6C 82 50 01 00", "0: 6C 00 CB 02 00 00"}));
    // A path inside the temporary directory that was never created gives a device that cannot be
    // opened; that is exit code 1, not the timeout's 3.
    const Run missing = cli({"--database", db, "clock-status", "--port", dir.filePath("none")});
    QCOMPARE(missing.exitCode, 1);
    // The device given is the one named, with what to do about it; never "COM1".
    QVERIFY2(missing.err.contains("The serial port " + dir.filePath("none") + " cannot be used"),
             qPrintable(missing.err));
    QVERIFY2(missing.err.contains("it is unplugged"), qPrintable(missing.err));
    // If the message fell back to a default port name, this check would catch it even when the
    // named path also appears.
    QVERIFY2(!missing.err.contains("COM1"), qPrintable(missing.err));
}

void TestCliClock::uploadAndDownloadRoundTrip()
{
    QTemporaryDir dir;
    const QString from = makeDatabase(dir.path());
    Emulator clock({"--clock", "fleety"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // Uploads fancier 1 of the seeded database; the same emulator is then read back by download
    // below.
    const Run up = cli({"--database", from, "upload", "--fancier", "1", "--clock", "fleety",
                        "--port", clock.device()});
    QCOMPARE(up.exitCode, 0);
    QVERIFY2(up.err.contains("FLEETY READY"), qPrintable(up.err));
    QVERIFY(up.err.contains("999999"));
    // The upload must end on this frame; interruptedUploadStillFinishes counts the same frame
    // after a Ctrl-C.
    QCOMPARE(clock.received().constLast(), QString("6C 82 56 01 00"));

    // Into another club's database: the fancier is new there.
    QTemporaryDir other;
    const QString to = makeDatabase(other.path(), false);
    QString error;
    {
        Database db = Database::open(DatabaseLocation::parse(to), &error);
        // With every fancier deleted, download has to create the fancier it reads, which stderr
        // reports as "Read fancier".
        db.exec("DELETE FROM fanciers");
        db.close();
    }
    const Run down =
        cli({"--database", to, "download", "--clock", "fleety", "--port", clock.device()});
    QCOMPARE(down.exitCode, 0);
    QVERIFY2(down.err.contains("Read fancier"), qPrintable(down.err));
    // Nothing is stored under id 1, yet the table-wide query below finds the pigeons, so they are
    // stored under another fancier id.
    QCOMPARE(pigeons(to, 1).size(), 0);
    // pigeons() gives rows as "band|elcode" in band order, the same shape the query below builds,
    // so the two lists compare row by row.
    QStringList expected = pigeons(from, 1);
    QStringList got;
    {
        Database db = Database::open(DatabaseLocation::parse(to), &error);
        QSqlQuery q;
        db.select(q, "SELECT band, elcode FROM pigeons ORDER BY band");
        while (q.next())
            got << q.value(0).toString() + "|" + q.value(1).toString();
        // The query is released before close, so no live query still holds the connection when it
        // is closed.
        q = QSqlQuery();
        db.close();
    }
    // The pigeon without a chip went as "00000000".
    expected[1] = "0001234568|00000000";
    QCOMPARE(got, expected);
}

void TestCliClock::unknownFancierIsRefused()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // Fancier 9 does not exist in the seeded database, so the command must stop with exit code 1.
    const Run run = cli({"--database", db, "upload", "--fancier", "9", "--port", clock.device()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("no fancier with the id 9"), qPrintable(run.err));
    // The refusal comes before anything is written to the port: the emulator records no frame at
    // all.
    QVERIFY(clock.received().isEmpty());
}

void TestCliClock::interruptedUploadStillFinishes()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({"--no-answer", "100:51"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // With the club antenna box in use, the run is interrupted while the emulator holds back its
    // answers; exit code 130 is the one for Ctrl-C.
    const Run run = cli(
        {"--database", db, "upload", "--fancier", "1", "--port", clock.device(), "--club-antenna"},
        1500);
    QCOMPARE(run.exitCode, 130);
    const QStringList received = clock.received();
    // Even after the interrupt, the upload's final frame goes out, and only once.
    QCOMPARE(received.count("6C 82 56 01 00"), 1);
    // The last frame is the one that ends the club-antenna run in clockStatus, so the antenna box
    // is still closed after Ctrl-C.
    QCOMPARE(received.constLast(), QString("6C 00 CB 02 00 00"));
}

void TestCliClock::interruptedLinkSavesNothing()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({"--chip-wait", "50"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // The emulator is slow to give a chip, so the run is interrupted while link waits for row 2.
    const Run run =
        cli({"--database", db, "link", "--fancier", "1", "--port", clock.device()}, 1500);
    QCOMPARE(run.exitCode, 130);
    QVERIFY2(run.err.contains("row 2"), qPrintable(run.err));
    // This is the seeded list unchanged: row 1's chip was stored before, and row 2 is still empty,
    // so the interrupted link stored nothing.
    QCOMPARE(pigeons(db, 1), QStringList({"0001234567|0A0B0C0D", "0001234568|"}));
}

void TestCliClock::downloadNoLeavesThePigeons()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // The upload fills the clock first, so that download has a list and asks its question.
    QCOMPARE(cli({"--database", db, "upload", "--fancier", "1", "--port", clock.device()}).exitCode,
             0);
    const Run no =
        cli({"--database", db, "download", "--clock", "omnira", "--no", "--port", clock.device()});
    // --no answers that question; the run ends with exit code 1 and fancier 1 keeps both pigeons.
    QCOMPARE(no.exitCode, 1);
    QCOMPARE(pigeons(db, 1).size(), 2);
    // Without --yes or --no and without a terminal: refused, nothing deleted.
    const Run asked =
        cli({"--database", db, "download", "--clock", "omnira", "--port", clock.device()});
    QCOMPARE(asked.exitCode, 1);
    QVERIFY2(asked.err.contains("--yes or --no"), qPrintable(asked.err));
    QCOMPARE(pigeons(db, 1).size(), 2);
}

void TestCliClock::linkDownTheList()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({"--chips", oneChip(dir)});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    const Run run = cli({"--database", db, "link", "--fancier", "1", "--port", clock.device()});
    QCOMPARE(run.exitCode, 0);
    // Row 1 keeps the chip it was seeded with, and row 2 gets the one chip oneChip gives the
    // emulator.
    QCOMPARE(pigeons(db, 1), QStringList({"0001234567|0A0B0C0D", "0001234568|0E0E0E0E"}));
}

void TestCliClock::linkSavesOnlyWhatItLinked_data()
{
    QTest::addColumn<bool>("dropUnlinked");
    QTest::newRow("unlinked pigeons stay") << false;
    QTest::newRow("--drop-unlinked drops them") << true;
}

// Runs once keeping and once dropping pigeons the link left without a chip; both runs must also
// keep a history entry that restore can bring back.
void TestCliClock::linkSavesOnlyWhatItLinked()
{
    QFETCH(bool, dropUnlinked);
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    {
        QString error;
        Database open = Database::open(DatabaseLocation::parse(db), &error);
        // A third pigeon without a chip, so the list has a row that the link of row 2 never
        // reaches.
        QVERIFY(open.exec("INSERT INTO pigeons (fancier, country, year, band, elcode) "
                          "VALUES (1, 'BE', '25', '0001234569', '')"));
        open.close();
    }
    // before holds three rows: "0001234567|0A0B0C0D", "0001234568|" and "0001234569|", the last
    // two with an empty chip.
    const QStringList before = pigeons(db, 1);
    {
        // The antenna does not answer: an error, and the stored list is untouched.
        Emulator refusing({"--refuse", "A0=3"});
        QVERIFY2(refusing.started(), qPrintable(refusing.error()));
        // --single 2 links only row 2; here the emulator refuses, so the run fails and the list
        // must match before.
        const Run run = cli({"--database", db, "link", "--fancier", "1", "--single", "2", "--port",
                             refusing.device()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("nothing was saved"), qPrintable(run.err));
        QCOMPARE(pigeons(db, 1), before);
    }
    Emulator clock({"--chips", oneChip(dir)});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QStringList arguments = {"--database", db,  "link",   "--fancier",   "1",
                             "--single",   "2", "--port", clock.device()};
    // Added only in the dropping row; without it the third pigeon stays in the saved list.
    if (dropUnlinked)
        arguments << "--drop-unlinked";
    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, 0);
    QStringList expected = {"0001234567|0A0B0C0D", "0001234568|0E0E0E0E"};
    // A linked row read again asks whether to replace its chip: --no answers it.
    {
        Emulator again({"--chips", oneChip(dir)});
        QVERIFY2(again.started(), qPrintable(again.error()));
        // This run reads row 1 again, which has a chip already, and --no keeps that chip.
        const Run kept = cli({"--database", db, "link", "--fancier", "1", "--single", "1", "--no",
                              "--port", again.device()});
        QCOMPARE(kept.exitCode, 0);
        QVERIFY2(kept.err.contains("Replace it ? no"), qPrintable(kept.err));
    }
    if (!dropUnlinked)
        expected << "0001234569| "; // still stored, without a chip
    QCOMPARE(pigeons(db, 1), expected);
    // Checks the message of the link run that saved row 2, not of the run answered --no.
    QVERIFY2(run.err.contains(dropUnlinked ? "left the list" : "still without an electronic band"),
             qPrintable(run.err));

    // The list before the save is kept and comes back.
    const Run history = cli({"--database", db, "history", "--fancier", "1"});
    QCOMPARE(history.exitCode, 0);
    // One history line after both link runs: the run answered --no added none.
    QCOMPARE(history.out.count('\n'), 1);
    // The line describes the list as it was before the save: three pigeons, only row 1 with a
    // chip.
    QVERIFY2(history.out.contains("3 pigeons, 1 with an El. band"), qPrintable(history.out));
    const Run restored = cli({"--database", db, "restore", "--fancier", "1"});
    QCOMPARE(restored.exitCode, 0);
    // It comes back as every list is stored: no chip is the one blank.
    QStringList restoredAs = before;
    // Each empty chip in before ends its row with "|"; the regular expression changes
    // "0001234568|" into "0001234568| ", which is how the restored list is stored.
    for (QString& row : restoredAs)
        row.replace(QRegularExpression("\\|$"), "| ");
    QCOMPARE(pigeons(db, 1), restoredAs);
    // The list it replaced is kept in turn.
    QCOMPARE(cli({"--database", db, "history", "--fancier", "1"}).out.count('\n'), 2);
}

void TestCliClock::valdarThereAndBackAsItWent()
{
    // Fanciers without a licence, a one-letter country, a one-digit year, a chip in small
    // letters, and a list with one band twice (written two ways): through plomar-cli to the
    // Valdar clock and back, each list comes back as it went or is refused before anything
    // is stored.
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path(), false);
    // Reads five columns, not only band and chip, so that country, year and sex are checked on the
    // way back from the clock too.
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
        // Both fanciers have a blank licence, one of the cases named above.
        QVERIFY(club.exec("INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (2, ' ', "
                          "'Els Goris', 'ELSGORIS', 1), "
                          "(3, ' ', 'Piet Goris', 'PIETGORIS', 1)"));
        // Fancier 2's list goes to the clock and back; fancier 3's holds 7777771 and 0007777771,
        // which must be refused.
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
    // --verify makes send read the list back; exit code 0 means the clock holds it as it was sent.
    QCOMPARE(cli({"--database", db, "send", "--fancier", "2", "--verify", "--port", clock.device()})
                 .exitCode,
             0);
    const Run back =
        cli({"--database", db, "receive", "--fancier", "2", "--yes", "--port", clock.device()});
    QVERIFY2(back.exitCode == 0, qPrintable(back.err));
    QStringList expected = els;
    // replaceInStrings changes only the lower-case chip; every other field must come back exactly
    // as stored.
    expected.replaceInStrings("0a0b0c0d", "0A0B0C0D"); // a chip is kept in capitals
    QCOMPARE(listOf(2), expected);
    // Piet's list holds one band twice: the clock could not give it back, so it is refused
    // before anything goes, and the clock keeps Els's list.
    const QStringList piet = listOf(3);
    // The count of this line in the emulator's transcript is taken before the refused send and
    // checked after it, to show nothing went to the clock.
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
    // No pigeons land under id 4, and fancier 2's list is as it was after the receive above.
    QCOMPARE(listOf(4), QStringList());
    QCOMPARE(listOf(2), expected);
}

void TestCliClock::valdarSendAndReceive()
{
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // Sends fancier 1's list to a Valdar clock through the emulator.
    const Run sent = cli({"--database", db, "send", "--fancier", "1", "--port", clock.device()});
    QCOMPARE(sent.exitCode, 0);
    // The badge rows are blank: the clock keeps its own badges.
    QVERIFY2(sent.err.contains("Sent to the clock: the fancier and 2 pigeons."),
             qPrintable(sent.err));
    // The progress must reach 100 % on stderr.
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
        // With fancier 1's licence changed, the clock's fancier no longer matches a stored
        // licence, so --new gets past that check and comes to the chips.
        QVERIFY(club.exec("UPDATE fanciers SET licence = '87654321' WHERE id = 1"));
    }
    // As a new fancier one of his chips is on another fancier's pigeon: one chip is one
    // pigeon's, so that pigeon is named before anything is stored, and left out on Yes.
    const QString named = "BE-25-1234567 (pigeon 1 of the clock): the El. band 0A0B0C0D is on "
                          "pigeon BE-25-0001234567 of "
                          "Jan Peeters already";
    // Without --yes and without a terminal the question goes unanswered: exit code 1, the clash is
    // named, nothing is stored.
    const Run asked = cli({"--database", db, "receive", "--new", "--port", clock.device()});
    QCOMPARE(asked.exitCode, 1);
    QVERIFY2(asked.err.contains(named), qPrintable(asked.err));
    QCOMPARE(pigeons(db, 2), QStringList());
    // With --yes the clashing pigeon is left out and the rest is stored under the new fancier.
    const Run read = cli({"--database", db, "receive", "--new", "--yes", "--port", clock.device()});
    QCOMPARE(read.exitCode, 0);
    QVERIFY2(read.err.contains(named), qPrintable(read.err));
    QVERIFY2(read.err.contains("with 1 pigeon (1 of the clock's left out)."), qPrintable(read.err));
    QVERIFY2(read.err.contains("Stored as fancier 2."), qPrintable(read.err));
    // The clock keeps seven digits of a band; a pigeon without a chip stays one.
    QCOMPARE(pigeons(db, 2), QStringList({"1234568| "}));
    // Into a fancier with pigeons: the question, answered No without a terminal.
    QCOMPARE(
        cli({"--database", db, "receive", "--fancier", "1", "--port", clock.device()}).exitCode, 1);
    // Fancier 9 does not exist, so send refuses with exit code 1.
    QCOMPARE(cli({"--database", db, "send", "--fancier", "9", "--port", clock.device()}).exitCode,
             1);
    // The list read back: the same, or what the clock lost.
    const Run verified =
        cli({"--database", db, "send", "--fancier", "1", "--verify", "--port", clock.device()});
    QCOMPARE(verified.exitCode, 0);
    QVERIFY2(verified.err.contains("The clock holds every pigeon as it was sent."),
             qPrintable(verified.err));
    // The damaged emulator loses a pigeon, and the --verify read-back must name it by its band.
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
    // --timeout 1 ends the send with exit code 3 and the timeout message.
    QCOMPARE(late.exitCode, 3);
    QVERIFY2(late.err.contains("did not finish within 1 s"), qPrintable(late.err));
    QCOMPARE(
        cli({"--database", db, "receive", "--fancier", "1", "--yes", "--port", silent.device()},
            700)
            .exitCode,
        130);
    // The receive was interrupted although it had --yes, and fancier 1 still has both pigeons.
    QCOMPARE(pigeons(db, 1).size(), 2);
    // A clock that refuses a pigeon at once, for ever: --timeout and Ctrl-C end it all the same.
    Emulator refusing({"--valdar-refuse", "1000000:5"});
    QVERIFY2(refusing.started(), qPrintable(refusing.error()));
    // Against a clock that keeps refusing, the timeout still gives exit code 3, and Ctrl-C still
    // gives 130.
    QCOMPARE(cli({"--database", db, "send", "--fancier", "1", "--timeout", "1", "--port",
                  refusing.device()})
                 .exitCode,
             3);
    QCOMPARE(cli({"--database", db, "send", "--fancier", "1", "--port", refusing.device()}, 700)
                 .exitCode,
             130);
}

void TestCliClock::uploadReadBack_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("band"); // as the clock keeps the third pigeon's band
    // Omnira keeps seven digits of the band and Fleety all ten, so the expected messages are built
    // from this column.
    QTest::newRow("Omnira") << "omnira"
                            << "1234569";
    QTest::newRow("Fleety, which holds another fancier too") << "fleety"
                                                             << "0001234569";
}

void TestCliClock::uploadReadBack()
{
    QFETCH(QString, clock);
    QFETCH(QString, band);
    QTemporaryDir dir;
    const QString db = makeDatabase(dir.path());
    {
        QString error;
        Database club = Database::open(DatabaseLocation::parse(db), &error);
        // A third pigeon with chip 0F0F0F0F; this is the chip the damaged clock changes.
        QVERIFY(club.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                          "(1, 'BE', '25', '0001234569', ' ', '0F0F0F0F')"));
        QVERIFY(club.exec(
            "INSERT INTO fanciers (id, licence, name, actief) VALUES (2, '87654321', 'Piet', 1)"));
        QVERIFY(club.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                          "(2, 'NL', '24', '0000000001', ' ', '0E0E0E0E')"));
        club.close();
    }
    const QStringList type{"--clock", clock};
    Emulator good({"--clock", clock});
    QVERIFY2(good.started(), qPrintable(good.error()));
    // Fancier 2 is uploaded first, before the --verify upload of fancier 1.
    QCOMPARE(
        cli(QStringList{"--database", db, "upload", "--fancier", "2", "--port", good.device()} +
            type)
            .exitCode,
        0);
    const Run same = cli(QStringList{"--database", db, "upload", "--fancier", "1", "--verify",
                                     "--port", good.device()} +
                         type);
    // On a working clock the read-back finds no difference.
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
    // The lost record is the second pigeon, whose band differs from the third only in its last
    // digit: Omnira "1234569" gives "123456" + "8" = "1234568", and Fleety gives "0001234568".
    QVERIFY2(lost.err.contains("missing in the clock: BE-25-" + band.left(band.size() - 1) + "8"),
             qPrintable(lost.err));
    // The last byte of the third pigeon's chip comes back changed: 0F0F0F0F was sent, 0F0F0F00 was
    // read.
    QVERIFY2(lost.err.contains("another chip in the clock: BE-25-" + band +
                               ": 0F0F0F0F here, 0F0F0F00 in the clock"),
             qPrintable(lost.err));
    // No pigeon may be reported as being in the clock without having been sent.
    QVERIFY2(!lost.err.contains("in the clock, not sent"), qPrintable(lost.err));
    // This run gives no --port, and the --clock valdar with --verify upload must end with exit
    // code 2.
    QCOMPARE(cli({"--database", db, "upload", "--fancier", "1", "--clock", "valdar", "--verify"})
                 .exitCode,
             2);
}

QTEST_MAIN(TestCliClock)
#include "tst_cliclock.moc"
