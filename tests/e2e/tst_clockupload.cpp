// Update Clock against the emulated clock: the bytes it received, what is refused before anything
// goes, and round trips back through Read Clock.
#include "ClockTransferFixture.h"

#include <QtTest>

// Each test starts the clock emulator, runs Update Clock through upload() with an UploadSettings
// and a RecordingView that collects statuses, then checks the packets the emulator logged, picked
// out by receivedWith through their command byte such as 51 or 52.
class TestClockUpload : public ClockTransferFixture
{
    Q_OBJECT
private Q_SLOTS:
    void uploadRecords_data();
    void uploadRecords();
    void uploadWithoutPigeonsOrLicence();
    void pigeon300();
    void cancelDuringTheFancierRecord();
    void cancelBetweenPigeonsIsNotForgotten();
    void refusals_data();
    void refusals();
    void whatCannotComeBackIsNotSent_data();
    void whatCannotComeBackIsNotSent();
    void aOneDigitYearComesBackAsItWent();
    void roundTrip_data();
    void roundTrip();
    void ansiTextBothWays();
};

// Rows pair a clock type with an option index, and the row names count options from 1, so index 0
// is "option 1". Only Fleety with index 1 or 2 sends a select packet FA ending in that index.
// Omnira sends none, even at index 1.
void TestClockUpload::uploadRecords_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<bool>("fleety");
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("selects");
    QTest::addColumn<QString>("pigeonOne"); // the first pigeon packet
    // The year "5" goes as "5 ": "50" would be another year.
    QTest::newRow("Omnira, option 2 sends no select")
        << "omnira" << false << 1 << QStringList{}
        << "6C 82 52 18 00 01 " + hex("0A0B0C0DBE 5 -    123 ");
    // The Fleety pigeon packet is longer than the Omnira one: its band field is ten characters
    // wide instead of seven, and the colour "BLA " follows the sex.
    QTest::newRow("Fleety, option 1")
        << "fleety" << true << 0 << QStringList{}
        << "6C 82 52 1F 00 01 " + hex("0A0B0C0DBE 5 -       123 BLA ");
    QTest::newRow("Fleety, option 2")
        << "fleety" << true << 1 << QStringList{"6C 82 FA 01 01"}
        << "6C 82 52 1F 00 01 " + hex("0A0B0C0DBE 5 -       123 BLA ");
    QTest::newRow("Fleety, option 3")
        << "fleety" << true << 2 << QStringList{"6C 82 FA 01 02"}
        << "6C 82 52 1F 00 01 " + hex("0A0B0C0DBE 5 -       123 BLA ");
}

void TestClockUpload::uploadRecords()
{
    QFETCH(QString, clock);
    QFETCH(bool, fleety);
    QFETCH(int, option);
    QFETCH(QStringList, selects);
    QFETCH(QString, pigeonOne);
    // Fancier 1 has every field filled, so each one shows in the fixed-width fancier record
    // checked below.
    Database& db = m_db->db();
    QVERIFY(db.exec("INSERT INTO fanciers (id, licence, name, adress, zip, city, kxx) "
                    "VALUES (1, '12340000', 'Jan Peeters', 'Dorp 1', '8900', 'Ieper', 4.5)"));
    // Lower-case sex goes as a space; a long band keeps its rightmost characters.
    addPigeon(db, 1, "0A0B0C0D", "BE", "5", "123", "f", "BLA");
    // The second pigeon has an upper-case sex and a ten-digit band: Omnira keeps its rightmost
    // "2345678" and Fleety the whole "0012345678".
    addPigeon(db, 1, "1A1B1C1D", "NL", "25", "0012345678", "F", "RODE");
    Emulator emulated({"--clock", clock});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));

    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    settings.fleety = fleety;
    settings.option = option;
    int saved = 0;
    // Counts the calls: a successful upload must call saveList exactly once.
    settings.saveList = [&] {
        ++saved;
        return true;
    };
    QVERIFY(upload(settings, view));
    QCOMPARE(saved, 1);

    QCOMPARE(receivedWith(emulated, "FA"), selects);
    // Each text field is padded on the right with spaces to its fixed width, e.g. "Jan Peeters" to
    // 25 characters and "4.5" to 8, and the record ends with eight spaces.
    const QString fancier =
        "6C 82 51 64 " +
        hex(QByteArray("12340000") + "Jan Peeters              " + "Dorp 1                   " +
            "8900  " + "Ieper               " + "4.5     " + "        ");
    QCOMPARE(receivedWith(emulated, "51"), QStringList{fancier});
    const QStringList pigeons = receivedWith(emulated, "52");
    // Three pigeon packets: the marker numbered 00 00, then one for each stored pigeon.
    QCOMPARE(pigeons.size(), 3);
    QCOMPARE(pigeons[0], QString("6C 82 52 08 00 00 39 39 39 39 39 39"));
    // Sorted by year: "25" before "5".
    QCOMPARE(pigeons[2], pigeonOne.replace("00 01", "00 02"));
    // Only the band width and the colour differ between the two clocks; the year "25" needs no
    // filling.
    const QString second = fleety ? "6C 82 52 1F 00 01 " + hex("1A1B1C1DNL 25-0012345678FRODE")
                                  : "6C 82 52 18 00 01 " + hex("1A1B1C1DNL 25-2345678F");
    QCOMPARE(pigeons[1], second);
    // The upload opens with packet 50 and closes with 56, the finish.
    QCOMPARE(emulated.received().constFirst(), QString("6C 82 50 01 00"));
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
    QCOMPARE(view.statuses.constLast(), QString("Sent to the clock: the fancier and 2 pigeons."));
    QVERIFY(view.statuses.contains(Translate(53)));
    // One of the two READY texts must appear among the statuses, whichever clock was emulated.
    QVERIFY(view.statuses.contains("OMNIRA READY") || view.statuses.contains("FLEETY READY"));
}

void TestClockUpload::uploadWithoutPigeonsOrLicence()
{
    // Only id and name are set, so the fancier has no licence.
    QVERIFY(m_db->db().exec("INSERT INTO fanciers (id, name) VALUES (2, 'Zonder')"));
    Emulator emulated({});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 2;
    QVERIFY(upload(settings, view));
    // The first 35 characters cover the four header bytes and the eight licence bytes: the missing
    // licence goes as eight "30", the character 0.
    QCOMPARE(receivedWith(emulated, "51").value(0).left(35),
             QString("6C 82 51 64 30 30 30 30 30 30 30 30"));
    QVERIFY(receivedWith(emulated, "52").isEmpty()); // no marker without pigeons
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));

    // A fancier that is not there: the message, then the finish.
    settings.fancierId = 77;
    // Fancier 77 does not exist: upload returns false, and one message joins Translate(56) and
    // Translate(57) with " | ".
    QVERIFY(!upload(settings, view));
    QCOMPARE(ShownMessages(), QStringList{Translate(56) + " | " + Translate(57)});
    // The finish packet went once for each upload, the failed one included.
    QCOMPARE(emulated.received().count("6C 82 56 01 00"), 2);
}

void TestClockUpload::pigeon300()
{
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Veel");
    db.transaction();
    // Each chip is the pigeon's number in upper-case hexadecimal padded to eight digits, and each
    // band is that number padded to seven decimal digits, so all 300 pigeons differ.
    for (int i = 1; i <= 300; ++i)
        addPigeon(db, 1, QString("%1").arg(i, 8, 16, QChar('0')).toUpper(), "BE", "25",
                  QString("%1").arg(i, 7, 10, QChar('0')), " ", "");
    db.commit();
    Emulator emulated({});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    QVERIFY(upload(settings, view));
    const QStringList pigeons = receivedWith(emulated, "52");
    // 300 pigeons plus the marker.
    QCOMPARE(pigeons.size(), 301);
    // The pigeon number goes as two bytes, high byte first: 300 is 01 2C, and the 256th pigeon, at
    // index 256 after the marker, carries 01 00, so the number does not wrap at one byte.
    QVERIFY2(pigeons.constLast().startsWith("6C 82 52 18 01 2C "), qPrintable(pigeons.constLast()));
    QVERIFY(pigeons[256].startsWith("6C 82 52 18 01 00 "));
}

void TestClockUpload::cancelDuringTheFancierRecord()
{
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    // With clubAntenna set, received(true) lists packets with a "0: " prefix, and the exchange is
    // framed by CA and CB packets.
    m_port.clubAntenna = true;
    Emulator emulated({"--no-answer", "1000:51"});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    // The status starting with the licence shows while the fancier record goes. 300 ms later,
    // while the emulator is started with --no-answer for 51, m_stop is set as a Cancel.
    view.onStatus = [this](const QString& text) {
        if (text.startsWith("12345678"))
            QTimer::singleShot(300, [this] { m_stop = true; });
    };
    UploadSettings settings;
    settings.fancierId = 1;
    QVERIFY(!upload(settings, view));
    const QStringList all = emulated.received(true);
    QCOMPARE(all.constFirst(), QString("0: 6C 00 CA 02 00 00"));
    // The cancelled upload still sends the finish, exactly once, and closes with CB; no pigeon
    // packet follows.
    QCOMPARE(all.count("0: 6C 82 56 01 00"), 1);
    QCOMPARE(all.constLast(), QString("0: 6C 00 CB 02 00 00"));
    QVERIFY(receivedWith(emulated, "52").isEmpty());
}

void TestClockUpload::cancelBetweenPigeonsIsNotForgotten()
{
    // Cancel clicked while the first pigeon shows: the record under way still goes, and the
    // upload ends there; no later step takes the Cancel back.
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    addPigeon(m_db->db(), 1, "0A0B0C0D", "BE", "25", "0000000001", " ", "");
    addPigeon(m_db->db(), 1, "1A1B1C1D", "BE", "25", "0000000002", " ", "");
    Emulator emulated({});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    view.onStatus = [this](const QString& text) {
        // m_stop is set at once when the status for the first pigeon shows, so that pigeon's
        // record is already under way.
        if (text.startsWith("1 0A0B0C0D"))
            m_stop = true;
    };
    UploadSettings settings;
    settings.fancierId = 1;
    QVERIFY(!upload(settings, view));
    const QStringList pigeons = receivedWith(emulated, "52");
    QCOMPARE(pigeons.size(), 2); // the marker and the first pigeon
    QVERIFY(pigeons.constLast().startsWith("6C 82 52 18 00 01 "));
    QCOMPARE(emulated.received().count("6C 82 56 01 00"), 1); // the finish still goes
    QCOMPARE(view.statuses.constLast(),
             QString("Update Clock ended early: the clock may hold part of the list."));
}

void TestClockUpload::refusals_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("fancierSent");
    // The number after "=" is the status the emulator answers with. On Fleety with option index 1
    // the select goes before the fancier record, so refusing FA keeps 51 from going at all.
    QTest::newRow("fancier record refused, status 4") << QStringList{"--refuse", "51=4"} << true;
    QTest::newRow("select refused, status 5")
        << QStringList{"--refuse", "FA=5", "--clock", "fleety"} << false;
}

void TestClockUpload::refusals()
{
    QFETCH(QStringList, options);
    QFETCH(bool, fancierSent);
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    addPigeon(m_db->db(), 1, "0A0B0C0D", "BE", "25", "1234567", "F", "");
    Emulator emulated(options);
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    // Fleety with option index 1, so the select packet goes in both rows.
    settings.fleety = true;
    settings.option = 1;
    QVERIFY(!upload(settings, view));
    // The same two messages show, whichever packet was refused.
    QCOMPARE(ShownMessages(), QStringList{Translate(55) + " | " + Translate(48)});
    QCOMPARE(receivedWith(emulated, "51").size(), fancierSent ? 1 : 0);
    QVERIFY(receivedWith(emulated, "52").isEmpty());
    // Even after a refusal, the finish packet closes the exchange.
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
    // A refusal is not reported as a busy clock beside the refusal.
    for (const QString& status : view.statuses)
        QVERIFY2(!status.startsWith(Translate(54)), qPrintable(status));
}

void TestClockUpload::whatCannotComeBackIsNotSent_data()
{
    QTest::addColumn<QString>("licence");
    QTest::addColumn<QString>("secondChip");
    QTest::addColumn<QString>("said");
    // Each row puts one fault into the data: a seven-digit licence, a second chip that equals the
    // first once upper-cased, or a chip with non-hexadecimal characters.
    QTest::newRow("a licence of seven digits") << "1234567"
                                               << "1A1B1C1D"
                                               << "the licence \"1234567\" is not 8 digits";
    QTest::newRow("a chip twice") << "12345678"
                                  << "0a0b0c0d"
                                  << "the El. band 0A0B0C0D is in the list twice";
    QTest::newRow("a chip that is no chip") << "12345678"
                                            << "XYZ12345"
                                            << "the El. band \"XYZ12345\" is not a chip";
}

void TestClockUpload::whatCannotComeBackIsNotSent()
{
    // Update Clock replaces the clock's list with the fancier record: what the clock could
    // not give back as it went is said before that, and nothing is sent.
    QFETCH(QString, licence);
    QFETCH(QString, secondChip);
    QFETCH(QString, said);
    Database& db = m_db->db();
    AddFancier(db, 1, licence, "Jan");
    addPigeon(db, 1, "0A0B0C0D", "BE", "25", "0000001", " ", "");
    addPigeon(db, 1, secondChip, "BE", "25", "0000002", " ", "");
    Emulator emulated({});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    QVERIFY(!upload(settings, view));
    QVERIFY2(ShownMessages().constLast().contains(said), qPrintable(ShownMessages().join('\n')));
    // Not even the start packet 50 goes: the check ends the upload before any byte is written.
    QVERIFY(emulated.received().isEmpty());
    QCOMPARE(view.statuses.constLast(), QString("Nothing was sent to the clock."));
}

void TestClockUpload::aOneDigitYearComesBackAsItWent()
{
    // "5" filled with "0" would be the year 50: it goes as "5 " and comes back as "5".
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Jan");
    addPigeon(db, 1, "0A0B0C0D", "BE", "5", "0001234567", " ", "BLA");
    QTemporaryDir dir;
    // The emulator is given a memory file in a temporary directory, which is removed when dir goes
    // out of scope.
    Emulator emulated({"--memory", dir.filePath("memory.json")});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    QVERIFY(upload(settings, view));
    QStringList differences;
    // checkOmnira must succeed and list no differences between the clock and fancier 1's pigeons.
    QVERIFY(checkOmnira(1, view, &differences));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // his pigeons are replaced by the clock's
    QVERIFY(readOmnira(view));
    // The stored year is "5", neither "5 " nor "50", and reading back did not double the pigeon.
    QCOMPARE(db.scalar("SELECT year FROM pigeons WHERE fancier = 1").toString(), QString("5"));
    QCOMPARE(db.scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 1);
}

void TestClockUpload::roundTrip_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<int>("baud"); // 0: as fast as the pseudo-terminal goes
    QTest::newRow("Omnira") << "omnira" << 0;
    QTest::newRow("Fleety") << "fleety" << 0;
    QTest::newRow("Omnira on a 2400-baud line") << "omnira" << 2400;
    QTest::newRow("Fleety on a 9600-baud line") << "fleety" << 9600;
}

void TestClockUpload::roundTrip()
{
    QFETCH(QString, clock);
    QFETCH(int, baud);
    const bool fleety = clock == "fleety";
    QStringList paced;
    if (baud > 0) {
        // The same baud rate goes to the program, through PLOMAR_COM1_BAUD, and to the emulator
        // through --pace.
        qputenv("PLOMAR_COM1_BAUD", QByteArray::number(baud));
        // and a status text as long as a reply holds, which takes longer on the line than
        // the status wait
        paced = {"--pace", QString::number(baud), "--status-text", QString(120, 'R')};
    }
    // The guard unsets the variable when the test ends, also when a failed check returns early, so
    // later tests run without it.
    const auto lineSpeed = qScopeGuard([] { qunsetenv("PLOMAR_COM1_BAUD"); });
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Jan Peeters");
    addPigeon(db, 1, "0A0B0C0D", "BE", "24", "0001234567", "F", "BLA");
    addPigeon(db, 1, "1A1B1C1D", "BE", "25", "0001234568", " ", "RODE");
    PigeonGrid before;
    // before holds the grid as loaded before the upload, for comparison with the grid after
    // reading the clock back.
    LoadPigeonList(db, 1, before);

    Emulator emulated(QStringList{"--clock", clock} + paced);
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    settings.fleety = fleety;
    QVERIFY(upload(settings, view));

    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace the stored pigeons
    QVERIFY(fleety ? readFleety(view) : readOmnira(view));
    // Reading back must land on fancier 1, the one with the uploaded licence.
    QCOMPARE(view.fancier, 1);
    PigeonGrid after;
    LoadPigeonList(db, 1, after);
    QCOMPARE(after.Rows(), before.Rows());
    // Row 0 is skipped. Every row from 1, in columns 1 to 6, must be unchanged.
    for (int r = 1; r < before.Rows(); ++r) {
        // The Omnira clock carries no colour: each pigeon keeps the one it had.
        for (int c : {1, 2, 3, 4, 5, 6})
            QCOMPARE(after.cell(r, c), before.cell(r, c));
    }
}

void TestClockUpload::ansiTextBothWays()
{
    // The clock's texts are in the clubs' ANSI code page: one byte a character, ’ € Œ as
    // 92 80 8C, and back as the same characters.
    const QString name = QString::fromUtf8("D’Hondt €Œ");
    AddFancier(m_db->db(), 1, "12345678", name);
    Emulator emulated({});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    QVERIFY(upload(settings, view));
    // Each of ’ € Œ goes as the single byte shown, not as its UTF-8 bytes.
    QVERIFY2(receivedWith(emulated, "51").value(0).contains(hex(QByteArray("D\x92Hondt \x80\x8C"))),
             qPrintable(receivedWith(emulated, "51").value(0)));
    // Read back under another licence: a new fancier with the clock's name.
    QVERIFY(m_db->db().exec("UPDATE fanciers SET licence = '99999999' WHERE id = 1"));
    // After the licence change, the read finds no fancier with licence 12345678 and adds one.
    // trimmed drops the spaces that the fixed-width name field brings back.
    QVERIFY(readOmnira(view));
    QCOMPARE(m_db->db()
                 .scalar("SELECT name FROM fanciers WHERE licence = '12345678'")
                 .toString()
                 .trimmed(),
             name);

    // A character the code page lacks is reported, and nothing goes to the clock.
    const int before = int(emulated.received().size());
    QVERIFY(m_db->db().exec("UPDATE fanciers SET name = ? WHERE id = 1",
                            {QString::fromUtf8("Łukasz")}));
    QVERIFY(!upload(settings, view));
    QCOMPARE(ShownMessages().size(), 1);
    // The message names the field, the value and the character Ł that has no byte in the code
    // page.
    QVERIFY(ShownMessages().constFirst().contains(QString::fromUtf8("Name \"Łukasz\": Ł")));
    QCOMPARE(int(emulated.received().size()), before);
    QCOMPARE(view.statuses.constLast(), QString("Nothing was sent to the clock."));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestClockUpload)
#include "tst_clockupload.moc"
