// From Clock To PC against the emulated Valdar clock, and lists there and back.
#include "ValdarFixture.h"

#include <QtTest>

// Test slots that run ReceiveFromClock, with SendToClock and CheckClock, against an Emulator
// started on a memory file, checking the tables behind m_db and m_form, which come from
// ValdarFixture. MessageBoxes::setNextAnswer queues answers that are taken in the order the code
// asks its questions, so each test queues them in that order.
class TestValdarReceive : public ValdarFixture
{
    Q_OBJECT
private Q_SLOTS:
    void countOfNoneFromTheClock();
    void anotherFanciersNameIsAskedFor_data();
    void anotherFanciersNameIsAskedFor();
    void cancelWhileReading_data();
    void cancelWhileReading();
    void sendThenReceiveGivesThePigeonsBack();
    void anEmptyClockBlanksNobody();
    void receiveFromTheClock_data();
    void receiveFromTheClock();
    void aListGoesThereAndBackAsItWent_data();
    void aListGoesThereAndBackAsItWent();
};

// Each row gives the fancier field written into the clock's memory and the start of the last
// message expected. The first twelve characters are read as the licence, so "123456780000Jan Smet"
// shows as licence 12345678 with the name "Jan Smet".
void TestValdarReceive::anotherFanciersNameIsAskedFor_data()
{
    QTest::addColumn<QString>("clockFancier");
    QTest::addColumn<QString>("message");
    // Another fancier: asked, and No keeps everything as it was.
    QTest::newRow("another fancier")
        << "123456780000Jan Smet"
        << "The clock holds the fancier \"Jan Smet\" (licence 12345678). Store him, with the "
           "clock's pigeons, in place of \"Marie Claes\" (licence 22222222) ?";
    // A combine (twelve "0"): its pigeons are its members', never read into one fancier.
    QTest::newRow("a combine") << "000000000000Team Ieper"
                               << "The clock holds the combine \"Team Ieper\", not a fancier";
    // The licence part holds letters, so the message quotes all twelve characters as they stand
    // instead of an eight-digit licence.
    QTest::newRow("a licence that is none")
        << "12AB56780000Jan Smet"
        << "The clock holds \"Jan Smet\" with the licence \"12AB56780000\"";
}

// Marie Claes is shown with one pigeon while the clock holds someone else. Every row must end
// Refused and leave her name, licence and pigeon as they were, whichever question the last message
// asks.
void TestValdarReceive::anotherFanciersNameIsAskedFor()
{
    QFETCH(QString, clockFancier);
    QFETCH(QString, message);
    AddFancier(m_db->db(), 2, "22222222", "Marie Claes");
    QVERIFY(
        m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(2, 'BE', '25', '0000000001', ' ', '0A0B0C0D')"));
    QTemporaryDir dir;
    writeValdarMemory(dir, QJsonObject{{"fancier", clockFancier},
                                       {"pigeons", QJsonArray{"BE0000250009999 1A1B1C1D"}}});
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(2));
    // The first queued answer goes to whether to replace her pigeons, the second to the question
    // about the clock's fancier.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace his pigeons
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    Lines view;
    ReceiveRequest request;
    request.boxes = m_form->FillFancierFields();
    QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Refused);
    // Only the start of the message is compared, so its wording after that may change. On failure,
    // every shown message is printed joined by newlines.
    QVERIFY2(ShownMessages().constLast().startsWith(message),
             qPrintable(ShownMessages().join('\n')));
    // Name, licence and the pigeon's chip are all checked, because refusing must leave both the
    // fancier row and the pigeon row untouched.
    QCOMPARE(m_db->db().scalar("SELECT name FROM fanciers WHERE id = 2").toString(),
             QString("Marie Claes"));
    QCOMPARE(m_db->db().scalar("SELECT licence FROM fanciers WHERE id = 2").toString(),
             QString("22222222"));
    QCOMPARE(m_db->db().scalar("SELECT elcode FROM pigeons WHERE fancier = 2").toString(),
             QString("0A0B0C0D"));
    // The status line, not only the return value, must say that nothing was stored.
    QCOMPARE(view.statuses.constLast(), QString("Nothing was stored."));
}

// The same empty clock is read twice: first with Jan shown, then after New, when the form holds a
// blank fancier. Both passes must be Refused.
void TestValdarReceive::anEmptyClockBlanksNobody()
{
    // A clock nothing was sent to: neither the shown fancier nor a new one is stored.
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(
        m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(1, 'BE', '25', '0001234567', ' ', '0A0B0C0D')"));
    Emulator clock({"--clock", "valdar"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // false reads into the shown Jan, true reads after New. The checks after the receive are the
    // same for both passes.
    for (const bool fresh : {false, true}) {
        QVERIFY(m_form->LoadFancierList(1));
        if (fresh)
            m_form->New();
        // Clears what the previous pass left, so the single Yes queued below is the only answer
        // for this pass.
        MessageBoxes::reset();
        MessageBoxes::setNextAnswer(MsgAnswer::Yes);
        Lines view;
        ReceiveRequest request;
        request.boxes = m_form->FillFancierFields();
        QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Refused);
        QVERIFY(ShownMessages().constLast().startsWith("The clock holds no fancier"));
        QCOMPARE(m_db->db().scalar("SELECT name FROM fanciers WHERE id = 1").toString(),
                 QString("Jan"));
        // One fancier row after both passes means the pass after New did not store a new, empty
        // fancier either.
        QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
        QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 1);
    }
}

// The memory holds a fancier but no "pigeons" entry, so the clock's list has no pigeons.
void TestValdarReceive::countOfNoneFromTheClock()
{
    // The clock's list is empty: the fancier's pigeons are replaced by none, the old list kept.
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(
        m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(1, 'BE', '25', '0001234567', ' ', '0A0B0C0D')"));
    QTemporaryDir dir;
    writeValdarMemory(dir, QJsonObject{{"fancier", "123456780000Jan"}});
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    Lines view;
    ReceiveRequest request;
    request.boxes = m_form->FillFancierFields();
    // An empty list is read to the end, so the result is Done, not Refused.
    QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Done);
    // His one pigeon is replaced by none, while ListHistory still gives one list for him: the one
    // that was there before.
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 0);
    QCOMPARE(ListHistory::Lists(m_db->db(), 1).size(), 1);
}

void TestValdarReceive::cancelWhileReading_data()
{
    // The number of questions the clock answers before it falls silent. 0 leaves the fancier
    // question unanswered, and 1 answers it but not the count.
    QTest::addColumn<int>("answered");
    QTest::newRow("waiting for the fancier") << 0;
    QTest::newRow("waiting for the count") << 1;
}

void TestValdarReceive::cancelWhileReading()
{
    QFETCH(int, answered);
    AddFancier(m_db->db(), 1, "11111111", "Shown");
    QVERIFY(m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES "
                            "(1, 'FR', '20', '0000000001', '99999999')"));
    QTemporaryDir dir;
    writeValdarMemory(dir, QJsonObject{{"fancier", "987654320000Van Dam"},
                                       {"pigeons", QJsonArray{"BE000025  12345 0A0B0C0D"}}});
    // "--valdar-silent-after" makes the emulator stop answering after that many answers, so the
    // read can only end through cancelling.
    Emulator clock({"--memory", dir.filePath("memory.json"), "--valdar-silent-after",
                    QString::number(answered)});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    // Two Yes answers are queued in case questions come before the clock falls silent. A row may
    // use fewer than two.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    bool cancel = false;
    // The timer can only fire if ReceiveFromClock runs the Qt event loop while it waits for the
    // clock. Otherwise cancel stays false and Cancelled is never returned.
    QTimer::singleShot(300, [&cancel] { cancel = true; });
    ReceiveRequest request;
    request.boxes = m_form->FillFancierFields();
    // ReceiveFromClock calls this to ask whether to stop. It reads the flag that the timer sets.
    request.cancelled = [&cancel] { return cancel; };
    Lines view;
    QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Cancelled);
    // A cancelled read must store nothing: the status says so, and the name and the FR pigeon's
    // chip are checked below.
    QCOMPARE(view.statuses.constLast(), QString("Stopped: nothing was stored."));
    QCOMPARE(m_db->db().scalar("SELECT name FROM fanciers WHERE id = 1").toString(),
             QString("Shown"));
    QCOMPARE(m_db->db().scalar("SELECT elcode FROM pigeons WHERE fancier = 1").toString(),
             QString("99999999"));
}

// Pigeons sent to the clock and read back must come back in the same rows with their own fields.
// The only field taken from the clock is sex.
void TestValdarReceive::sendThenReceiveGivesThePigeonsBack()
{
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Jan Peeters");
    // The clock keeps seven characters of a band and nothing of the colour: what it gives
    // back is matched to the pigeons it came from, which keep their own band and fields.
    QVERIFY(db.exec(
        "INSERT INTO pigeons (fancier, country, year, band, sex, elcode, color, volring) VALUES "
        "(1, 'BE', '25', '0001234567', 'F', '0A0B0C0D', 'BLA', 'BE250001234567'), "
        "(1, 'NL', '24', '7654321', ' ', '1A1B1C1D', 'RED', 'NL247654321'), "
        "(1, 'BE', '25', '0001234599', ' ', ' ', 'GRI', 'BE250001234599')")); // no chip yet
    QTemporaryDir dir;
    // The memory file does not exist yet in the fresh directory, so the clock starts with nothing
    // and holds only what SendToClock gives it.
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    QCOMPARE(SendToClock(*m_form, SendRequest{}, view), TransferEnd::Done);
    // Blanking the sex after sending shows which side the stored sex comes from. The expected row
    // for 0A0B0C0D has 'F' again, so it came from the clock.
    QVERIFY(db.exec(
        "UPDATE pigeons SET sex = ' ' WHERE elcode = '0A0B0C0D'")); // the clock's sex counts
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);                    // he has pigeons: replace them
    ReceiveRequest request;
    request.boxes = m_form->FillFancierFields();
    QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Done);
    // Only one question is asked, the one about replacing his pigeons, so matching the clock's
    // pigeons to his asks nothing more.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QSqlQuery q;
    // Ordering by elcode puts the chipless ' ' row first, since a blank sorts before digits. The
    // expected list follows that order.
    QVERIFY(db.select(q, "SELECT country, year, band, sex, elcode, color, volring FROM pigeons "
                         "WHERE fancier = 1 ORDER BY elcode"));
    QStringList back;
    while (q.next())
        back << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                            q.value(6).toString()}
                    .join('|');
    // NL's band comes back as the seven characters "7654321", not padded to ten, and colour and
    // volring are kept from the matched rows.
    QCOMPARE(back, QStringList({"BE|25|0001234599| | |GRI|BE250001234599",
                                "BE|25|0001234567|F|0A0B0C0D|BLA|BE250001234567",
                                "NL|24|7654321| |1A1B1C1D|RED|NL247654321"}));
    // The read went into the shown fancier: he stays selected and no second fancier row is made.
    QCOMPARE(m_form->SelectedFancierId, 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    // The licence went as twelve characters and comes back as the eight it was.
    QCOMPARE(db.scalar("SELECT licence FROM fanciers WHERE id = 1").toString(),
             QString("12345678"));
}

// Rows cover reading into the shown fancier, reading after New, and a cancelled read. expected
// lists the rows stored for the owner, ordered by elcode.
void TestValdarReceive::receiveFromTheClock_data()
{
    QTest::addColumn<bool>("afterNew");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("expected"); // country|year|band|sex|elcode
    // The third record carries the first one's chip: it is named, and left out on Yes.
    const QStringList fromClock = {"BE|25|0009999| |0A0B0C0D", "NL|24|00000000000|F|1A1B1C1D"};
    QTest::newRow("into the current fancier; bands of blanks and digits; a chip twice is named")
        << false << false << fromClock;
    QTest::newRow("after New: a new fancier") << true << false << fromClock;
    // A cancelled read keeps the one FR pigeon that was there before.
    QTest::newRow("cancelled: nothing changes")
        << false << true << QStringList({"FR|20|0000000001| |99999999"});
}

void TestValdarReceive::receiveFromTheClock()
{
    QFETCH(bool, afterNew);
    QFETCH(bool, cancel);
    QFETCH(QStringList, expected);
    Database& db = m_db->db();
    AddFancier(db, 1, "11111111", "Shown");
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                    "(1, 'FR', '20', '0000000001', ' ', '99999999')"));
    QTemporaryDir dir;
    // From "BE0000250009999 0A0B0C0D" come country "BE", year "25" from "000025", band "0009999",
    // sex ' ' and chip "0A0B0C0D". The name's trailing blanks do not reach the status, which shows
    // "Van Dam".
    writeValdarMemory(dir, QJsonObject{{"fancier", "987654320000Van Dam             "},
                                       {"pigeons", QJsonArray{"BE0000250009999 0A0B0C0D",
                                                              "NL000024       F1A1B1C1D",
                                                              "DE000023  12345 0A0B0C0D"}}});
    // Cancelled: the clock falls silent after the fancier, the count and one pigeon.
    Emulator clock(QStringList{"--memory", dir.filePath("memory.json")} +
                   (cancel ? QStringList{"--valdar-silent-after", "3"} : QStringList{}));
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    if (afterNew)
        m_form->New();
    Lines view;
    ReceiveRequest request;
    request.boxes = m_form->FillFancierFields();
    bool stop = false;
    // The stop timer is armed only in the cancelled row. The predicate is always set and stays
    // false in the other rows.
    if (cancel)
        QTimer::singleShot(500, [&stop] { stop = true; });
    request.cancelled = [&stop] { return stop; };
    // After New no pigeons are shown, so the two replace questions are not asked and only the
    // question about the chip twice remains.
    if (!afterNew) {
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace his pigeons
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // and his name and licence by the clock's
    }
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // store the others without the chip twice
    const TransferEnd end = ReceiveFromClock(*m_form, request, view);
    if (!cancel) {
        const QStringList shown = ShownMessages();
        // The second message shown is the question about taking the clock's fancier. The first
        // asked about replacing the pigeons.
        if (!afterNew)
            QVERIFY(shown.at(1).startsWith(
                "The clock holds the fancier \"Van Dam\" (licence 98765432)."));
        // The clock's 3 pigeons minus the 1 with a repeated chip leave the 2 pigeons named in the
        // status.
        QVERIFY2(shown.constLast().startsWith(
                     "1 of the clock's 3 pigeons cannot be stored:\n\nDE-23-12345 (pigeon 3 of the "
                     "clock): the El. band 0A0B0C0D is in the list twice (also BE-25-0009999 "
                     "(pigeon 1 of the clock))"),
                 qPrintable(shown.join('\n')));
        QCOMPARE(view.statuses.constLast(), QString("Read from the clock and stored: Van Dam with "
                                                    "2 pigeons (1 of the clock's left out)."));
    }
    QCOMPARE(end, cancel ? TransferEnd::Cancelled : TransferEnd::Done);
    // After New the pigeons belong to the new row named "Van Dam". In every other case they stay
    // with fancier 1.
    const int owner = afterNew && !cancel
                          ? db.scalar("SELECT id FROM fanciers WHERE name = ?", {"Van Dam"}).toInt()
                          : 1;
    // A missing row reads as 0 through toInt, so this check catches a read that stored no fancier.
    QVERIFY(owner > 0);
    QSqlQuery q;
    QVERIFY(db.select(
        q, "SELECT country, year, band, sex, elcode FROM pigeons WHERE fancier = ? ORDER BY elcode",
        {owner}));
    QStringList stored;
    while (q.next())
        stored << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString(), q.value(4).toString()}
                      .join('|');
    QCOMPARE(stored, expected);
    if (afterNew && !cancel) {
        QCOMPARE(db.scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(),
                 1); // the shown one untouched
        // The new fancier's adress is stored as a single blank and his licence as the eight digits
        // before "0000".
        QCOMPARE(db.scalar("SELECT adress FROM fanciers WHERE id = ?", {owner}).toString(),
                 QString(" "));
        QCOMPARE(db.scalar("SELECT licence FROM fanciers WHERE id = ?", {owner}).toString(),
                 QString("98765432"));
        // One message only: the question about the chip twice, since a new fancier has no pigeons
        // to replace.
        QCOMPARE(MessageBoxes::shown().size(), 1); // no pigeons: no question but the chip twice
    }
    if (cancel)
        QCOMPARE(db.scalar("SELECT name FROM fanciers WHERE id = 1").toString(), QString("Shown"));
}

// korvane picks the Korvane schema in its own database file instead of the fixture's PLOMAR
// database. twiceBand adds a band that repeats another in a different form.
void TestValdarReceive::aListGoesThereAndBackAsItWent_data()
{
    QTest::addColumn<bool>("korvane");
    QTest::addColumn<bool>("twiceBand"); // the list holds one band twice, written two ways
    QTest::newRow("PLOMAR") << false << false;
    QTest::newRow("Korvane") << true << false;
    QTest::newRow("PLOMAR, a band twice: refused before anything is sent") << false << true;
    QTest::newRow("Korvane, a band twice: refused before anything is sent") << true << true;
}

// Each fancier is sent, checked and read back, then the clock's last list is read after New into a
// new fancier.
void TestValdarReceive::aListGoesThereAndBackAsItWent()
{
    // Two fanciers without a licence, a country and a year of one character, a chip in small
    // letters: to the clock and back, each comes back as he went.
    QFETCH(bool, korvane);
    QFETCH(bool, twiceBand);
    QTemporaryDir files;
    // Opened only in the Korvane rows and closed at the end; in the PLOMAR rows it stays unopened.
    Database korvaneDb;
    std::unique_ptr<TransferForm> form;
    if (korvane) {
        QString error;
        korvaneDb = Database::open(DatabaseLocation::parse(files.filePath("dvb.db")), &error);
        QVERIFY2(korvaneDb.isOpen() && KorvaneSchema::CreateTables(korvaneDb), qPrintable(error));
        // The form gets its own text function here: 30 gives "P", any other number gives "T"
        // followed by the number.
        form = std::make_unique<TransferForm>(korvaneDb, TransferNames::Korvane(), [](int n) {
            return n == 30 ? QString("P") : QString("T%1").arg(n);
        });
    } else {
        form = std::make_unique<TransferForm>(m_db->db(), TransferNames::Plomar(),
                                              [](int n) { return Translate(n); });
    }
    // Table and column names come from TransferNames, so the same SQL below runs on both schemas.
    Database& db = form->db();
    const TransferNames& n = form->names();
    const QString mark = form->SexMark();
    // Saves a fancier after New with only a name: blanks and an empty licence. SelectedFancierId
    // then holds his id.
    auto addFancier = [&](const QString& name) {
        QVERIFY(form->LoadFancierList(0));
        form->New();
        QVERIFY(form->Save({name, " ", " ", ""}));
    };
    addFancier("Jan Smet");
    const int jan = form->SelectedFancierId;
    addFancier("Piet Goris");
    const int piet = form->SelectedFancierId;
    auto addPigeon = [&](int owner, const QString& country, const QString& year,
                         const QString& band, const QString& sex, const QString& chip) {
        QVERIFY(
            db.exec(QString("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, ?)")
                        .arg(n.pigeonTable, n.owner, n.country, n.year, n.band, n.sex, n.elcode),
                    {owner, country, year, band, sex, chip}));
    };
    // A one-letter country, a one-digit year and a chip in small letters must still come back
    // unchanged.
    addPigeon(jan, "B", "26", "1234567", mark, "0a0b0c0d");
    addPigeon(jan, "NL", "5", "0000042", " ", "1A1B1C1D");
    addPigeon(jan, "BE", "25", "7777771", " ", " ");
    // "0007777771" is the band "7777771" written with leading zeros, so Jan's list holds one band
    // twice.
    if (twiceBand)
        addPigeon(jan, "BE", "25", "0007777771", " ", "2A2B2C2D");
    addPigeon(piet, "DE", "24", "0000001", " ", "3A3B3C3D");
    addPigeon(piet, "DE", "24", "0000002", " ", " ");
    // The chip is put in capitals here, because a received chip is kept in capitals while Jan's
    // was inserted in small letters.
    auto listOf = [&](int owner) {
        QSqlQuery q;
        db.select(q,
                  QString("SELECT %1, %2, %3, %4, %5 FROM %6 WHERE %7 = ? ORDER BY %3")
                      .arg(n.country, n.year, n.band, n.sex, n.elcode, n.pigeonTable, n.owner),
                  {owner});
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString().toUpper()}
                        .join('|');
        return rows;
    };
    // Trimmed, so a licence stored as blanks compares equal to an empty string.
    auto licenceOf = [&](int owner) {
        return db
            .scalar(QString("SELECT %1 FROM %2 WHERE id = ?").arg(n.licence, n.fancierTable),
                    {owner})
            .toString()
            .trimmed();
    };
    QTemporaryDir dir;
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    // Each pass sends the fancier's list, checks it on the clock and reads it back into him. The
    // clock keeps what the last pass sent, which is Piet's list.
    for (const int owner : {jan, piet}) {
        const QStringList before = listOf(owner);
        QVERIFY(form->LoadFancierList(owner));
        Lines view;
        // With a band twice, SendToClock refuses before sending, Jan's list is unchanged, and the
        // rest of his pass is skipped.
        if (twiceBand && owner == jan) {
            // What could not come back as it went is said before anything goes.
            QCOMPARE(SendToClock(*form, SendRequest{}, view), TransferEnd::Refused);
            QVERIFY2(ShownMessages().constLast().contains("the band is in the list twice"),
                     qPrintable(ShownMessages().join('\n')));
            QCOMPARE(listOf(owner), before);
            continue;
        }
        QCOMPARE(SendToClock(*form, SendRequest{}, view), TransferEnd::Done);
        // What the clock holds: twelve blanks for no licence, every field in its place.
        QVERIFY(stored(dir).value("fancier").toString().startsWith("            "));
        if (owner == jan)
            QVERIFY(texts(stored(dir).value("pigeons"))
                        .contains("B 0000261234567" + mark + "0A0B0C0D"));
        ReadBack readBack;
        // Reads the clock back and compares it with what was sent. summary() is printed if
        // anything differs.
        QCOMPARE(CheckClock(*form, SendRequest{}, view, &readBack), TransferEnd::Done);
        QVERIFY2(readBack.same(), qPrintable(readBack.summary()));
        // Back into him: his list as it went (the chip in capitals, as every chip is kept).
        MessageBoxes::reset();
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace his pigeons
        // Queued for a question about pigeons that cannot be stored. The count of shown messages
        // below expects that question not to be asked.
        MessageBoxes::setNextAnswer(MsgAnswer::No); // not without the pigeons that cannot be stored
        ReceiveRequest request;
        request.boxes = form->FillFancierFields();
        const TransferEnd end = ReceiveFromClock(*form, request, view);
        QCOMPARE(end, TransferEnd::Done);
        QCOMPARE(MessageBoxes::shown().size(), 1); // the question whether to replace his pigeons
        QCOMPARE(listOf(owner), before);
        // The licence read back stays empty: twelve blanks do not turn into a licence.
        QCOMPARE(licenceOf(owner), QString());
    }
    // Read after New, a fancier without a licence is a new fancier (he shares no licence).
    const int fanciers = db.scalar(QString("SELECT count(*) FROM %1").arg(n.fancierTable)).toInt();
    // After New the clock's fancier, Piet without a licence, cannot be matched to anyone by
    // licence, so a new fancier row is added.
    form->New();
    Lines view;
    ReceiveRequest request;
    request.boxes = form->FillFancierFields();
    MessageBoxes::reset();
    // Yes stores the new fancier's pigeons without the one whose chip Piet already has.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // the chip Piet has: left out
    QCOMPARE(ReceiveFromClock(*form, request, view), TransferEnd::Done);
    QCOMPARE(db.scalar(QString("SELECT count(*) FROM %1").arg(n.fancierTable)).toInt(),
             fanciers + 1);
    // 3A3B3C3D already belongs to Piet's pigeon DE-24-0000001, so the copy from the clock is named
    // and left out.
    QVERIFY2(ShownMessages().constLast().contains(
                 "the El. band 3A3B3C3D is on pigeon DE-24-0000001 of Piet Goris already"),
             qPrintable(ShownMessages().join('\n')));
    // Closes the Korvane database opened above. In the PLOMAR rows it was never opened.
    korvaneDb.close();
}

QTEST_MAIN(TestValdarReceive)
#include "tst_valdarreceive.moc"
