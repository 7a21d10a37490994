// Read Clock against the emulated clock: the rows stored, and downloads that end early, are refused
// or meet a full disk or another writer.
#include "ClockTransferFixture.h"

#include <QtTest>

// Each test fills an emulated clock's memory with memoryFile() and runs a read through readOmnira
// or readFleety, which give true when the read was stored. It then checks the database through
// m_db, the boxes shown and what the emulator received. MessageBoxes::setNextAnswer sets the
// answer to the next question, and setting m_stop is how a test clicks Cancel.
class TestClockDownload : public ClockTransferFixture
{
    Q_OBJECT
private Q_SLOTS:
    void downloadOmnira();
    void onlyAnFIsAHen();
    void downloadNamesPigeonsThatCannotBeStored_data();
    void downloadNamesPigeonsThatCannotBeStored();
    void fanciersWithoutALicenceStayApart();
    void downloadAnswerNoKeepsPigeons();
    void downloadEndingEarlyStoresNothing_data();
    void downloadEndingEarlyStoresNothing();
    void downloadThatCannotBeStoredChangesNothing();
    void downloadWhileAnotherProgramWrites_data();
    void downloadWhileAnotherProgramWrites();
    void downloadOnAFullDisk();
    void downloadFleety_data();
    void downloadFleety();
    void fleetyFancierOutOfRange();
    void replyWithoutDataIsNoAnswer();
};

void TestClockDownload::downloadNamesPigeonsThatCannotBeStored_data()
{
    // Whether the question about the pigeons that cannot be stored is answered Yes or No.
    QTest::addColumn<bool>("storeTheOthers");
    QTest::newRow("Yes: the others are stored") << true;
    QTest::newRow("No: nothing is stored") << false;
}

void TestClockDownload::downloadNamesPigeonsThatCannotBeStored()
{
    // The clock's list holds a chip twice, one that is no chip and one in small letters that
    // another fancier's pigeon carries: each is named before anything is stored.
    QFETCH(bool, storeTheOthers);
    QTemporaryDir dir;
    AddFancier(m_db->db(), 7, "77777777", "Els");
    // Two of her pigeons carry it (an older program let them): still one pigeon of the clock.
    QVERIFY(m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES (7, "
                            "'BE', '25', '0000000009', "
                            "'ABCDEF01'), (7, 'BE', '25', '0000000010', 'abcdef01')"));
    // All five pigeons belong to clock fancier 0. Pigeons 1 and 2 share chip 0A0B0C0D, and pigeon
    // 3's XYZ12345 is no chip. Pigeon 4's abcdef01 matches Els's ABCDEF01 once case is ignored,
    // and pigeon 5's 1a1b1c1d is valid but lower case. So 3 of the 5 are named and 2 can be
    // stored.
    const QJsonArray pigeons{pigeon(0, "0A0B0C0D", "1234567"), pigeon(0, "0A0B0C0D", "1234568"),
                             pigeon(0, "XYZ12345", "1234569"), pigeon(0, "abcdef01", "1234570"),
                             pigeon(0, "1a1b1c1d", "1234571")};
    Emulator emulated(
        {"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan Peeters")}, pigeons)});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    // The fancier count before the read: on No, even the clock's fancier must not be added.
    const int fanciers = m_db->db().scalar("SELECT count(*) FROM fanciers").toInt();
    MessageBoxes::setNextAnswer(storeTheOthers ? MsgAnswer::Yes : MsgAnswer::No);
    RecordingView view;
    QCOMPARE(readOmnira(view), storeTheOthers);
    // The question is the last box shown, and its text lists every refused pigeon before any row
    // is written.
    const QString asked = MessageBoxes::shown().constLast().prompt;
    QVERIFY2(asked.startsWith("3 of the clock's 5 pigeons cannot be stored:"), qPrintable(asked));
    // The first of the two pigeons with 0A0B0C0D is kept and the second is named. The clock band
    // 1234568 shows as 01234568, padded to eight digits.
    QVERIFY2(
        asked.contains(
            "BE-25-01234568 (pigeon 2 of the clock): the El. band 0A0B0C0D is in the list twice"),
        qPrintable(asked));
    QVERIFY2(asked.contains("(pigeon 3 of the clock): the El. band \"XYZ12345\" is not a chip"),
             qPrintable(asked));
    // The expected text stops at a prefix that both of Els's bands share, so either of her pigeons
    // may be the one named.
    QVERIFY2(asked.contains(
                 "(pigeon 4 of the clock): the El. band ABCDEF01 is on pigeon BE-25-00000000"),
             qPrintable(asked));
    // On No the read returns false, adds no fancier and ends with this status.
    if (!storeTheOthers) {
        QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), fanciers);
        QCOMPARE(view.statuses.constLast(), QString("Nothing was stored."));
        return;
    }
    QCOMPARE(
        view.statuses.constLast(),
        QString(
            "Read from the clock and stored: 1 fancier, 2 pigeons (3 of the clock's left out)."));
    const int id = view.fancier;
    QStringList chips;
    for (const QString& row : storedPigeons(m_db->db(), id))
        chips << row.section('|', 0, 0);
    // Only the first 0A0B0C0D and 1A1B1C1D were stored, and the lower-case chip is now in
    // capitals.
    QCOMPARE(chips, QStringList({"0A0B0C0D", "1A1B1C1D"})); // in capitals, as every chip
}

void TestClockDownload::onlyAnFIsAHen()
{
    // A mark the upload never writes (an "M", a stray letter) is no hen.
    QTemporaryDir dir;
    // Only the first pigeon carries F. The others carry M, a stray x and a space, and all three
    // are stored as a space.
    QJsonArray pigeons{pigeon(0, "0A0B0C0D", "0000001", "F"), pigeon(0, "1A1B1C1D", "0000002", "M"),
                       pigeon(0, "2A2B2C2D", "0000003", "x"),
                       pigeon(0, "3A3B3C3D", "0000004", " ")};
    Emulator emulated(
        {"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan Peeters")}, pigeons)});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    QVERIFY(readOmnira(view));
    QStringList sexes;
    for (const QString& row : storedPigeons(m_db->db(), view.fancier))
        sexes << row.section('|', 4, 4);
    // Field 4 of each stored row is the sex, listed in the clock's order.
    QCOMPARE(sexes, QStringList({"F", " ", " ", " "}));
}

void TestClockDownload::downloadOmnira()
{
    QTemporaryDir dir;
    // Fancier 5 is stored with licence 1234. The clock's record has the same short licence, which
    // the read completes, so it must not match fancier 5.
    AddFancier(m_db->db(), 5, "1234", "Stored Without Zeros");
    QJsonArray pigeons{pigeon(0, "0A0B0C0D", "1234567"), pigeon(0, "1A1B1C1D", "7654321", " ")};
    // A raw record given as one shorter string still yields chip 2A2B2C2D, country NL, year 24 and
    // band 123. The band is stored as 0123 padded with spaces, as the third expected row shows.
    QJsonObject shortOne{{"fancier", 0}, {"number", 3}, {"raw", "2A2B2C2DNL 24-123"}};
    pigeons << shortOne;
    Emulator emulated(
        {"--memory", memoryFile(dir, {fancierRecord("1234", "Jan Peeters")}, pigeons)});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    QVERIFY(readOmnira(view));
    // shown must be 1 after a stored read; the tests of reads that store nothing expect 0.
    QCOMPARE(view.shown, 1);
    // The licence was completed to 12340000: not the stored 1234, so a new fancier.
    const int id = view.fancier;
    QVERIFY(id != 5 && id > 0);
    QSqlQuery q;
    QVERIFY(m_db->db().select(
        q, "SELECT licence, name, sort, zip, kxx, kyy, actief FROM fanciers WHERE id = ?", {id}));
    QVERIFY(q.next());
    QVERIFY(q.value(6).toBool()); // active: the fancier window lists him
    QCOMPARE(q.value(0).toString(), QString("12340000"));
    // The name is stored padded with spaces, and its sort key in capitals without the space. The
    // zip and the two coordinates come from the record fancierRecord builds.
    QCOMPARE(q.value(1).toString(), QString("Jan Peeters              "));
    QCOMPARE(q.value(2).toString(), QString("JANPEETERS"));
    QCOMPARE(q.value(3).toString(), QString("8900  "));
    QCOMPARE(q.value(4).toDouble(), 12.5);
    QCOMPARE(q.value(5).toDouble(), 3.0);
    // Each stored row holds chip, country, year, band, sex, a field left blank here, then the band
    // as shown. Country is padded to three characters, and a seven-digit clock band to eight
    // digits.
    QCOMPARE(storedPigeons(m_db->db(), id),
             QStringList({"0A0B0C0D|BE |25|01234567|F|    |BE 25-01234567F",
                          "1A1B1C1D|BE |25|07654321| |    |BE 25-07654321 ",
                          "2A2B2C2D|NL |24|0123    | |    |NL 24-0123     "}));
    // The exact bytes of the first request containing 52, and the count of such requests, are
    // pinned. The last message, 6C 82 56 01 00, is the same one the other tests expect at the end
    // of reads that store nothing.
    QStringList requests = receivedWith(emulated, "52");
    QCOMPARE(requests.constFirst(), QString("6C 82 52 02 00 00"));
    QCOMPARE(requests.size(), 4);
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
}

void TestClockDownload::downloadAnswerNoKeepsPigeons()
{
    QTemporaryDir dir;
    AddFancier(m_db->db(), 5, "12345678", "Jan");
    // Fancier 5 already holds one pigeon, so the read must ask before replacing his list.
    addPigeon(m_db->db(), 5, "99999999", "BE", "20", "0000000001", " ", "");
    Emulator emulated({"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan")},
                                              {pigeon(0, "0A0B0C0D", "1234567")})});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    AddFancier(m_db->db(), 7, "77777777", "Shown Before");
    // No to the replace question, so the read returns false.
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    QVERIFY(!readOmnira(view));
    // The only box shown is that question, built from the fancier's name, his licence and two
    // translated texts.
    QCOMPARE(ShownMessages(),
             QStringList{"Jan (licence 12345678):\n" + Translate(71) + " ? | " + Translate(72)});
    QCOMPARE(storedPigeons(m_db->db(), 5).size(), 1);
    QCOMPARE(view.fancier, 0); // the window still shows, and writes to, the fancier it showed
    // No request containing 52 was sent, so the question comes before the pigeon list is asked
    // for. The closing message is still sent.
    QVERIFY(receivedWith(emulated, "52").isEmpty());
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
    QCOMPARE(view.shown, 0);

    // Yes replaces them; the list they replaced is kept.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    // Asked again and answered Yes, the clock's one pigeon replaces the stored one, and the window
    // moves to fancier 5.
    QVERIFY(readOmnira(view));
    QCOMPARE(storedPigeons(m_db->db(), 5),
             QStringList{"0A0B0C0D|BE |25|01234567|F|    |BE 25-01234567F"});
    QCOMPARE(view.fancier, 5);
    QCOMPARE(view.statuses.constLast(),
             QString("Read from the clock and stored: 1 fancier, 1 pigeon."));
    // The replaced list is saved in ListHistory: one list, holding the one pigeon that was there.
    const QList<ListHistory::SavedList> kept = ListHistory::Lists(m_db->db(), 5);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.constFirst().pigeons, 1);
}

void TestClockDownload::downloadEndingEarlyStoresNothing_data()
{
    // A Cancel comes either from the status of the second pigeon or from a timer while the clock
    // keeps answering busy.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("cancelAtSecondPigeon");
    QTest::newRow("Cancel during the list") << QStringList{} << true;
    // A clock that stays busy: Cancel is still seen while the request is asked again.
    QTest::newRow("Cancel while the clock stays busy")
        << QStringList{"--busy", "100000:52"} << false;
}

void TestClockDownload::downloadEndingEarlyStoresNothing()
{
    QFETCH(QStringList, options);
    QFETCH(bool, cancelAtSecondPigeon);
    QTemporaryDir dir;
    QJsonArray pigeons;
    // Five pigeons, with chips 00000001 to 00000005.
    for (int i = 1; i <= 5; ++i)
        pigeons << pigeon(0, QString("0000000%1").arg(i), QString("000000%1").arg(i));
    Emulator emulated(
        QStringList{"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan")}, pigeons)} +
        options);
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    AddFancier(m_db->db(), 7, "77777777", "Shown Before");
    RecordingView view;
    if (cancelAtSecondPigeon) {
        // onStatus sees each status the read shows; the one starting with "2 " is taken as the
        // second pigeon's.
        view.onStatus = [this](const QString& text) {
            if (text.startsWith("2 "))
                m_stop = true; // Cancel clicked while the second pigeon shows
        };
    }
    // A Cancel click is seen at once: at most the request under way reaches the clock after it.
    int askedAtCancel = -1;
    if (!cancelAtSecondPigeon) {
        // The timer fires only while readOmnira runs Qt's event loop. It records how many requests
        // containing 52 had reached the clock, then cancels.
        QTimer::singleShot(500, [&] {
            askedAtCancel = int(receivedWith(emulated, "52").size());
            m_stop = true;
        });
    }
    QVERIFY(!readOmnira(view));
    if (!cancelAtSecondPigeon) {
        QVERIFY(askedAtCancel > 0);
        // At most one request may follow the Cancel: the one already on its way.
        QVERIFY2(receivedWith(emulated, "52").size() <= askedAtCancel + 1,
                 qPrintable(QString("%1 requests after Cancel")
                                .arg(receivedWith(emulated, "52").size() - askedAtCancel)));
    }
    // Nothing of the clock was stored, and the window's fancier is still the selected one.
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    // Only fancier 7, added by the test, exists. No pigeon was stored, and the window kept fancier
    // 0.
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons").toInt(), 0);
    QCOMPARE(view.fancier, 0);
    // The closing message goes out exactly once, even when the read is cancelled.
    QCOMPARE(emulated.received().count("6C 82 56 01 00"), 1);
    QCOMPARE(view.shown, 0);
    QCOMPARE(view.statuses.constLast(), QString("Read Clock ended early: nothing was stored."));
}

void TestClockDownload::downloadThatCannotBeStoredChangesNothing()
{
    QTemporaryDir dir;
    AddFancier(m_db->db(), 5, "12345678", "Jan");
    addPigeon(m_db->db(), 5, "99999999", "BE", "20", "0000000001", " ", "");
    // The trigger makes the insert of band 00000002 fail as a full disk would, part-way through
    // the replace. The clock's band 0000002 is stored padded to eight digits, so the second pigeon
    // hits it.
    QVERIFY(
        m_db->db().exec("CREATE TRIGGER full BEFORE INSERT ON pigeons WHEN NEW.band = '00000002' "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    Emulator emulated({"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan")},
                                              {pigeon(0, "0A0B0C0D", "0000001"),
                                               pigeon(0, "0A0B0C0E", "0000002")})});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace the stored pigeons
    QVERIFY(!readOmnira(view));
    // Fancier 5's old row is still there in its own unpadded form, so the replace was undone in
    // full, and ListHistory saved no list.
    QCOMPARE(storedPigeons(m_db->db(), 5), QStringList{"99999999|BE|20|0000000001| ||"});
    QVERIFY(ListHistory::Lists(m_db->db(), 5).isEmpty());
    // Two boxes are shown: the replace question and the error, which names the cause and says the
    // database is unchanged.
    QCOMPARE(ShownMessages().size(), 2);
    QVERIFY(ShownMessages().constLast().contains("disk full"));
    QVERIFY(ShownMessages().constLast().contains("the database is unchanged"));
    QCOMPARE(view.shown, 0);
}

void TestClockDownload::downloadWhileAnotherProgramWrites_data()
{
    // holdMs is how long the other writer keeps its write open; stored is whether the read is
    // expected to get through.
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("stored");
    // The two holds, 800 ms and 7000 ms, lie on either side of how long the read waits for the
    // database.
    QTest::newRow("it finishes first: the download waits for it") << 800 << true;
    QTest::newRow("it holds the database too long: nothing is replaced") << 7000 << false;
}

void TestClockDownload::downloadWhileAnotherProgramWrites()
{
    QFETCH(int, holdMs);
    QFETCH(bool, stored);
    QTemporaryDir dir;
    AddFancier(m_db->db(), 5, "12345678", "Jan");
    addPigeon(m_db->db(), 5, "99999999", "BE", "20", "0000000001", " ", "");
    Emulator emulated({"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan")},
                                              {pigeon(0, "0A0B0C0D", "0000001"),
                                               pigeon(0, "0A0B0C0E", "0000002")})});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    // Another program is writing (and will undo what it wrote).
    OtherWriter other(DatabaseLocation::parse(m_db->path()),
                      {"INSERT INTO fanciers (name) VALUES ('Elsewhere')"}, holdMs, false);
    // The writer must hold the database before the read starts, or the read would meet no lock.
    QVERIFY2(other.holding(), qPrintable(other.error()));
    RecordingView view;
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace the stored pigeons
    QCOMPARE(readOmnira(view), stored);
    // join() waits for the writer to finish before the database is checked.
    other.join();
    if (stored) {
        QCOMPARE(storedPigeons(m_db->db(), 5).size(), 2);
        return;
    }
    // When the lock is held too long, the old row stays, no list is saved, and the error says
    // locked and unchanged.
    QCOMPARE(storedPigeons(m_db->db(), 5), QStringList{"99999999|BE|20|0000000001| ||"});
    QVERIFY(ListHistory::Lists(m_db->db(), 5).isEmpty());
    QVERIFY2(ShownMessages().constLast().contains("locked"),
             qPrintable(ShownMessages().join('\n')));
    QVERIFY(ShownMessages().constLast().contains("the database is unchanged"));
}

void TestClockDownload::downloadOnAFullDisk()
{
    // A small file system to fill. Mounting it needs root, so elsewhere the test is skipped.
    SmallDisk disk(2048);
    if (!disk.mounted())
        QSKIP("a small disk can only be mounted as root");
    QString error;
    Database full =
        ClubSchema::OpenClubDatabase(DatabaseLocation::parse(disk.filePath("PLOMAR.db")), &error);
    QVERIFY2(full.isOpen(), qPrintable(error));
    // m_other points at this second database while it is open, and is cleared before the database
    // is closed at the end.
    m_other = &full;
    AddFancier(full, 5, "12345678", "Jan");
    addPigeon(full, 5, "99999999", "BE", "20", "0000000001", " ", "");
    QTemporaryDir dir;
    QJsonArray many;
    // There are 600 pigeons. Each has its number as eight upper-case hex digits for the chip and
    // seven decimal digits for the band, so pigeon 255 gets chip 000000FF and band 0000255.
    for (int i = 1; i <= 600; ++i)
        many << pigeon(0, QString("%1").arg(i, 8, 16, QChar('0')).toUpper(),
                       QString("%1").arg(i, 7, 10, QChar('0')));
    Emulator emulated({"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan")}, many)});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    for (const int freeKb : {0, 96}) {
        // A disk full before the copy made ahead of the replace, and one that fills during it.
        MessageBoxes::reset();
        disk.empty();
        disk.fill(freeKb);
        RecordingView view;
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace the stored pigeons
        QVERIFY(!readOmnira(view));
        // Each failure must name the full disk, keep the old row and save no list. It must also
        // leave no *.partial file in the backups folder.
        QVERIFY2(ShownMessages().constLast().contains("full"),
                 qPrintable(ShownMessages().join('\n')));
        QCOMPARE(storedPigeons(full, 5), QStringList{"99999999|BE|20|0000000001| ||"});
        QVERIFY(ListHistory::Lists(full, 5).isEmpty());
        QCOMPARE(QDir(disk.filePath("backups")).entryList({"*.partial"}, QDir::Files),
                 QStringList());
    }
    // With the disk emptied, the same read stores all 600 pigeons, so the failures above came from
    // the lack of space alone.
    disk.empty();
    RecordingView view;
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QVERIFY(readOmnira(view));
    QCOMPARE(storedPigeons(full, 5).size(), 600);
    m_other = nullptr;
    full.close();
}

void TestClockDownload::downloadFleety_data()
{
    // The number of fanciers on the clock; pigeon f belongs to fancier f.
    QTest::addColumn<int>("fanciers");
    QTest::newRow("one fancier, highest number 0") << 1;
    QTest::newRow("three fanciers") << 3;
}

void TestClockDownload::downloadFleety()
{
    QFETCH(int, fanciers);
    QTemporaryDir dir;
    QStringList records;
    QJsonArray pigeons;
    for (int f = 0; f < fanciers; ++f) {
        // Licences are 11111111 times (f + 1), giving 11111111, 22222222 and 33333333. Pigeon f
        // has chip A000000f and band 00012345ff, so f = 1 gives 0001234511.
        records << fancierRecord(QByteArray::number(11111111 * (f + 1)),
                                 QString("Fancier %1").arg(f));
        pigeons << pigeon(f, QString("A000000%1").arg(f), QString("00012345%1%1").arg(f), " ",
                          "GRIS");
    }
    Emulator emulated(
        {"--clock", "fleety", "--memory", memoryFile(dir, records, pigeons, "Fleety")});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    QVERIFY(readFleety(view));
    // The read must send one request with FA and one with 51 per fancier, and the first request
    // with 58 must carry these exact bytes.
    QCOMPARE(receivedWith(emulated, "FA"), QStringList{"6C 82 FA 01 0A"});
    QCOMPARE(receivedWith(emulated, "51").size(), fanciers);
    QCOMPARE(receivedWith(emulated, "58").constFirst(),
             QString("6C 82 58 0B 00 00 30 30 30 30 30 30 30 30 00"));
    for (int f = 0; f < fanciers; ++f) {
        const int id = m_db->db()
                           .scalar("SELECT id FROM fanciers WHERE licence = ?",
                                   {QString::number(11111111 * (f + 1))})
                           .toInt();
        QVERIFY(id > 0);
        // After the read, the window shows the clock's first fancier.
        if (f == 0)
            QCOMPARE(view.fancier, id);
        // Each fancier has his one pigeon: sex a space, colour GRIS, and the ten-digit band stored
        // as given.
        QCOMPARE(storedPigeons(m_db->db(), id),
                 QStringList{
                     QString("A000000%1|BE |25|00012345%1%1| |GRIS|BE 25-00012345%1%1 ").arg(f)});
    }
    QCOMPARE(view.shown, 1);
}

void TestClockDownload::fanciersWithoutALicenceStayApart()
{
    // The clock holds fanciers without a licence as eight "0": each is read into the one
    // fancier of his name without a licence, or becomes a new one, never into another.
    QTemporaryDir dir;
    // Fanciers 5 and 6 have a blank licence and one pigeon each; fancier 7 has a licence.
    Database& db = m_db->db();
    QVERIFY(db.exec(
        "INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (5, ' ', 'Jan Zonder', "
        "'JANZONDER', 1), "
        "(6, ' ', 'Piet Zonder', 'PIETZONDER', 1), (7, '77777777', 'Els Met', 'ELSMET', 1)"));
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES (5, 'BE', "
                    "'25', '0000000001', "
                    "'0F0F0F0F'), (6, 'BE', '25', '0000000002', '1F1F1F1F')"));
    // The clock records are Jan Zonder and Nieuw Zonder with eight 0s, and Fout with a licence
    // that holds an X.
    const QStringList records = {fancierRecord("00000000", "Jan Zonder"),
                                 fancierRecord("00000000", "Nieuw Zonder"),
                                 fancierRecord("12X45678", "Fout")};
    // Pigeon 0 is Jan's and pigeon 1 is Nieuw Zonder's.
    const QJsonArray pigeons = {pigeon(0, "A0000000", "0001234560"),
                                pigeon(1, "A0000001", "0001234561")};
    {
        // A licence that is none of the rule's: refused before anything is stored.
        Emulator emulated(
            {"--clock", "fleety", "--memory", memoryFile(dir, records, pigeons, "Fleety")});
        QVERIFY2(emulated.started(), qPrintable(emulated.error()));
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // Jan's pigeons are replaced
        RecordingView view;
        // With Fout in the list the read is refused and names his licence, and the fanciers stay
        // at 3.
        QVERIFY(!readFleety(view));
        QVERIFY2(ShownMessages().constLast().contains(
                     "with the licence \"12X45678\": a licence is 8 digits or none"),
                 qPrintable(ShownMessages().join('\n')));
        QCOMPARE(db.scalar("SELECT count(*) FROM fanciers").toInt(), 3);
    }
    MessageBoxes::reset();
    // Without Fout, Jan Zonder is matched by name to fancier 5, whose list is replaced after the
    // question. Piet, also without a licence, is left alone.
    Emulator emulated(
        {"--clock", "fleety", "--memory", memoryFile(dir, records.mid(0, 2), pigeons, "Fleety")});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // Jan's pigeons are replaced
    RecordingView view;
    QVERIFY(readFleety(view));
    QVERIFY2(ShownMessages().constFirst().startsWith("Jan Zonder"),
             qPrintable(ShownMessages().join('\n')));
    QCOMPARE(storedPigeons(db, 5).size(), 1);
    QVERIFY(storedPigeons(db, 5).constFirst().startsWith("A0000000|"));
    QCOMPARE(storedPigeons(db, 6).size(), 1); // Piet keeps his
    QVERIFY(storedPigeons(db, 6).constFirst().startsWith("1F1F1F1F|"));
    // Nieuw Zonder matches no stored name, so he is added with a new id and a blank licence.
    const int fresh =
        db.scalar("SELECT id FROM fanciers WHERE trim(name) = 'Nieuw Zonder'").toInt();
    QVERIFY(fresh > 7);
    QCOMPARE(db.scalar("SELECT licence FROM fanciers WHERE id = ?", {fresh}).toString().trimmed(),
             QString());
    QCOMPARE(storedPigeons(db, fresh).size(), 1);
}

void TestClockDownload::fleetyFancierOutOfRange()
{
    QTemporaryDir dir;
    // Pigeon 1 claims clock fancier 5, while the clock holds one fancier, number 0.
    Emulator emulated(
        {"--clock", "fleety", "--memory",
         memoryFile(dir, {fancierRecord("11111111", "Een")},
                    {pigeon(0, "A0000000", "0001234567"), pigeon(5, "B0000000", "0001234568")},
                    "Fleety")});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    QVERIFY(!readFleety(view));
    // One box names fancier number 5. The closing message is still sent, and neither a fancier nor
    // a pigeon is stored.
    QCOMPARE(ShownMessages().size(), 1);
    QVERIFY(ShownMessages().constFirst().contains("fancier number 5"));
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons").toInt(), 0);
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), 0);
}

void TestClockDownload::replyWithoutDataIsNoAnswer()
{
    // A clock that answers "done" without the record asked for has not answered.
    QTemporaryDir dir;
    // Two requests with 51 show the empty answer was asked again rather than taken. The fancier
    // read after that is stored with his licence.
    Emulator emulated(
        {"--empty", "1:51", "--memory",
         memoryFile(dir, {fancierRecord("12345678", "Jan")}, {pigeon(0, "0A0B0C0D", "1234567")})});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    QVERIFY(readOmnira(view));
    QCOMPARE(receivedWith(emulated, "51").size(), 2);
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    QCOMPARE(m_db->db().scalar("SELECT licence FROM fanciers").toString(), QString("12345678"));

    // A clock that keeps answering without data is asked a few times a second, not flooded.
    Emulator empty({"--empty", "100000:52", "--memory",
                    memoryFile(dir, {fancierRecord("87654321", "Piet")}, {})});
    QVERIFY2(empty.started(), qPrintable(empty.error()));
    // The timer cancels after 1000 ms, while readOmnira runs the event loop.
    QTimer stop;
    stop.setSingleShot(true);
    connect(&stop, &QTimer::timeout, [this] { m_stop = true; });
    stop.start(1000);
    QVERIFY(!readOmnira(view));
    const int asked = int(receivedWith(empty, "52").size());
    // At least 2 requests show the clock was asked again. At most, the count is the retries that
    // fit in 1000 ms at one per RetryInterval milliseconds, plus 2.
    QVERIFY2(asked >= 2 && asked <= 1000 / RetryInterval + 2, qPrintable(QString::number(asked)));
}

QTEST_GUILESS_MAIN(TestClockDownload)
#include "tst_clockdownload.moc"
