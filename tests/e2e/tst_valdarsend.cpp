// From PC To Clock against the emulated Valdar clock: the records it received, refusals, Cancel and
// the read-back.
#include "ValdarFixture.h"

#include <QtTest>

// Each test fills the fixture's database, starts an emulated clock and loads a fancier into
// m_form. Tests that read back what was stored give the clock a memory file in a temporary
// directory. Each then runs SendToClock or CheckClock and judges the returned TransferEnd, the
// message boxes shown, the status lines gathered in Lines and the emulator's transcript.
class TestValdarSend : public ValdarFixture
{
    Q_OBJECT
private Q_SLOTS:
    void fancierPigeonsAndBadges();
    void combineWithMemberMarks();
    void refusedRecordGoesAgain_data();
    void refusedRecordGoesAgain();
    void aClockThatRefusesForeverIsStoppable();
    void whatCannotComeBackIsNotSent_data();
    void whatCannotComeBackIsNotSent();
    void cancelInAWait_data();
    void cancelInAWait();
    void manyPigeonsAnnounceThreeDigits_data();
    void manyPigeonsAnnounceThreeDigits();
    void readBackFindsWhatTheClockLost_data();
    void readBackFindsWhatTheClockLost();
};

// The fancier record is the eight-digit licence followed by "0000", then the name cut to its first
// 20 characters. A pigeon with no country, year, band or chip is still sent, as "XX", zeros and a
// blank sex with no chip after it.
void TestValdarSend::fancierPigeonsAndBadges()
{
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Jan Peeters-Vandamme Senior"); // 27 characters: cut to 20
    QVERIFY(db.exec(
        "INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
        "(1, 'BE', '25', '0001234567', 'F', '0A0B0C0D'), (1, NULL, NULL, NULL, ' ', NULL)"));
    QVERIFY(db.exec("UPDATE badges SET badge = ' ' WHERE id = 2"));      // a blank row is no badge
    QVERIFY(db.exec("INSERT INTO badges (id, badge) VALUES (6, '66')")); // six: five are sent
    QTemporaryDir dir;
    // The memory file lives in the temporary directory, and stored(dir) later reads back what the
    // emulator kept there.
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    SendRequest request;
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Done);
    // A clean run reaches 100 percent and raises no dialog at all.
    QCOMPARE(view.progress, 100);
    QVERIFY(MessageBoxes::shown().isEmpty());
    const QJsonObject v = stored(dir);
    QCOMPARE(v.value("fancier").toString(), QString("123456780000Jan Peeters-Vandamme"));
    // Sorted by country, year, band: the pigeon without any comes first.
    QCOMPARE(texts(v.value("pigeons")),
             QStringList({"XX0000000000000 ", "BE0000251234567F0A0B0C0D"}));
    // Each badge goes as ten characters, zero-padded on the left, so "66" becomes "0000000066".
    // The blanked row leaves no entry in the list.
    QCOMPARE(texts(v.value("badges")),
             QStringList({"0000000011", "0000000033", "0000000044", "0000000055", "0000000066"}));
    QCOMPARE(clock.transcript().filter("VALDAR ESC").size(), 3); // fancier, pigeons, badges
}

// Three members are joined to one combine. The header carries twelve zeros and the combine name
// padded to 20 characters. The names block holds each member name at 20 characters. Each pigeon
// carries its owner's position in the combine as the digit right after the country: 1 for member
// 1, 3 for member 3.
void TestValdarSend::combineWithMemberMarks()
{
    Database& db = m_db->db();
    for (int id = 1; id <= 3; ++id)
        AddFancier(db, id, QString("1111111%1").arg(id), QString("Member %1").arg(id));
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                    "(3, 'BE', '25', '0000000003', ' ', '33333333'), (1, 'BE', '25', '0000000001', "
                    "' ', '11111111')"));
    QVERIFY(m_form->LoadFancierList(1));
    QVERIFY(m_form->AddCombine("De Vliegers"));
    // Each member is loaded before joining, so AddFancierToCombine(1) adds the current fancier to
    // combine 1. After the loop fancier 3 is the loaded one, which the second send relies on.
    for (int id = 1; id <= 3; ++id) {
        QVERIFY(m_form->LoadFancierList(id));
        QCOMPARE(m_form->AddFancierToCombine(1), TransferForm::Joined::Added);
    }
    QTemporaryDir dir;
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    Lines view;
    SendRequest request;
    request.combine = true;
    request.combineId = 1;
    request.memberNames = {"Member 1", "Member 2", "Member 3"};
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Done);
    const QJsonObject v = stored(dir);
    QCOMPARE(v.value("fancier").toString(), QString("000000000000De Vliegers         "));
    QCOMPARE(v.value("names").toString(),
             QString("Member 1            Member 2            Member 3            "));
    // Member 2 has no pigeons, so only two records arrive.
    QCOMPARE(texts(v.value("pigeons")),
             QStringList({"BE1000250000001 11111111",
                          "BE3000250000003 33333333"})); // the third member's mark

    // A combine that cannot be found: the current fancier's pigeons with mark 0, the
    // header and an empty names block all the same.
    request.combineId = 99;
    // The same memory file is written again, so w holds only this send: fancier 3's single pigeon,
    // with mark 0.
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Done);
    const QJsonObject w = stored(dir);
    QCOMPARE(w.value("names").toString(), QString(60, ' '));
    QCOMPARE(texts(w.value("pigeons")), QStringList({"BE0000250000003 33333333"}));
}

// Each row gives the emulator's --valdar-refuse value, the expected TransferEnd as an int and the
// number of message boxes. The first number of the value matches "once" and "twice" in the first
// two row names.
void TestValdarSend::refusedRecordGoesAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("messages");
    QTest::newRow("a pigeon record refused once goes again")
        << "1:5" << int(TransferEnd::Done) << 0;
    QTest::newRow("a badge record refused twice goes again")
        << "2:8" << int(TransferEnd::Done) << 0;
    QTest::newRow("the fancier record refused ends it, with text 84")
        << "1:1" << int(TransferEnd::Refused) << 1;
    QTest::newRow("the badge count refused ends it, without a word")
        << "1:88" << int(TransferEnd::Refused) << 0;
}

// A refused data record is sent again until the clock takes it, and the transfer ends Done. A
// refused fancier record or badge count ends it as Refused: the first with message 84, the second
// without any message.
void TestValdarSend::refusedRecordGoesAgain()
{
    QFETCH(QString, kind);
    QFETCH(int, end);
    QFETCH(int, messages);
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(
        m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(1, 'BE', '25', '0001234567', 'F', '0A0B0C0D')"));
    QTemporaryDir dir;
    Emulator clock({"--memory", dir.filePath("memory.json"), "--valdar-refuse", kind});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    QCOMPARE(int(SendToClock(*m_form, SendRequest{}, view)), end);
    QCOMPARE(MessageBoxes::shown().size(), messages);
    if (messages > 0)
        QCOMPARE(MessageBoxes::shown().constFirst().prompt, Translate(84));
    // After a Refused end a second send must reach Done. That is why the final checks on the
    // stored pigeon and the five badges hold for every row.
    if (end != int(TransferEnd::Done)) {
        // The clock is not left waiting for the record it refused: sending again works.
        QVERIFY(
            view.statuses.constLast().startsWith("Stopped: the clock did not accept the data."));
        QCOMPARE(SendToClock(*m_form, SendRequest{}, view), TransferEnd::Done);
    }
    QCOMPARE(texts(stored(dir).value("pigeons")), QStringList{"BE0000251234567F0A0B0C0D"});
    QCOMPARE(texts(stored(dir).value("badges")).size(), 5);
    // This shows the emulator really refused something, so a Done row cannot pass just because
    // nothing was refused.
    QVERIFY(!clock.transcript().filter("VALDAR REFUSED").isEmpty());
}

void TestValdarSend::aClockThatRefusesForeverIsStoppable()
{
    // The clock answers "N" to the first pigeon at once, every time: the record goes again,
    // paced, and Cancel ends it.
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(
        m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(1, 'BE', '25', '0001234567', ' ', '0A0B0C0D')"));
    Emulator clock({"--valdar-refuse", "1000000:5"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    bool cancel = false;
    // The flag flips only if SendToClock lets Qt events run while it retries, so reaching
    // Cancelled also shows that it does.
    QTimer::singleShot(600, [&cancel] { cancel = true; });
    SendRequest request;
    request.cancelled = [&cancel] { return cancel; };
    Lines view;
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Cancelled);
    const int refused = int(clock.transcript().filter("VALDAR REFUSED").size());
    // At least two refusals shows the record went again. At most 40 in about 600 ms means an
    // average of roughly 15 ms or more between attempts.
    QVERIFY2(refused >= 2 && refused <= 40,
             qPrintable(QString::number(refused))); // not thousands a second
}

// said is a piece of the last message shown. In the chip row the chip is stored in lower case on
// fancier 2's pigeon, and the message names it in upper case, so chips are matched without regard
// to case.
void TestValdarSend::whatCannotComeBackIsNotSent_data()
{
    QTest::addColumn<QString>("setUp"); // a statement that spoils one thing
    QTest::addColumn<QString>("said");
    QTest::newRow("a name the clock cannot show")
        << QString::fromUtf8("UPDATE fanciers SET name = '\u0141ukasz' WHERE id = 1")
        << "which the clock cannot show";
    QTest::newRow("a badge the clock cannot show")
        << QString::fromUtf8("UPDATE badges SET badge = '\u0141\u00f3d\u017a' WHERE id = 2")
        << "which the clock cannot show";
    QTest::newRow("a chip another fancier's pigeon has")
        << "INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES (2, 'BE', '25', "
           "'0000000099', ' ', "
           "'0a0b0c0d')"
        << "the El. band 0A0B0C0D is on pigeon BE-25-0000000099 of Els already";
    QTest::newRow("a licence that is none of the rule's")
        << "UPDATE fanciers SET licence = '1234' WHERE id = 1"
        << "the licence \"1234\" is not 8 digits";
}

void TestValdarSend::whatCannotComeBackIsNotSent()
{
    // Sending replaces the clock's list from its first record: what could not come back as it
    // went is said before that, and the clock keeps what it had.
    QFETCH(QString, setUp);
    QFETCH(QString, said);
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    AddFancier(m_db->db(), 2, "22222222", "Els");
    QVERIFY(
        m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(1, 'BE', '25', '0001234567', ' ', '0A0B0C0D')"));
    QVERIFY(m_db->db().exec(setUp));
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    // Every row ends Refused with no ESC in the transcript, so these checks run before anything is
    // sent to the clock.
    QCOMPARE(SendToClock(*m_form, SendRequest{}, view), TransferEnd::Refused);
    QVERIFY2(ShownMessages().constLast().contains(said), qPrintable(ShownMessages().join('\n')));
    QVERIFY(clock.transcript().filter("VALDAR ESC").isEmpty());
    QCOMPARE(view.statuses.constLast(), QString("Nothing was sent."));
}

// In row i the clock answers i steps, so steps[i] is the step left unanswered and reached[i] is
// what the status reports. For example, i = 2 answers the fancier command and the fancier record,
// then stalls on the pigeons command, and "the fancier" is reported as acknowledged.
void TestValdarSend::cancelInAWait_data()
{
    QTest::addColumn<int>("answered"); // steps the clock answers before it falls silent
    QTest::addColumn<QString>("acknowledged");
    const char* const steps[] = {"the fancier command", "the fancier record", "the pigeons command",
                                 "the count",           "the first pigeon",   "the second pigeon",
                                 "the badges command"};
    const char* const reached[] = {"nothing",
                                   "nothing",
                                   "the fancier",
                                   "the fancier",
                                   "the fancier",
                                   "the fancier and 1 of the 2 pigeons",
                                   "the fancier and 2 of the 2 pigeons"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(steps[i]) << i << QString(reached[i]);
}

// There are two pigeons, with bands "1" and "2". Cancel comes 300 ms in, while the sender waits on
// the step the clock no longer answers.
void TestValdarSend::cancelInAWait()
{
    QFETCH(int, answered);
    QFETCH(QString, acknowledged);
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(m_db->db().exec(
        "INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
        "(1, 'BE', '25', '1', ' ', '0A0B0C0D'), (1, 'BE', '25', '2', ' ', '0A0B0C0E')"));
    Emulator clock({"--valdar-silent-after", QString::number(answered)});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    bool cancel = false;
    QTimer::singleShot(300, [&cancel] { cancel = true; });
    SendRequest request;
    request.cancelled = [&cancel] { return cancel; };
    Lines view;
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Cancelled);
    QVERIFY(MessageBoxes::shown().isEmpty());
    // Any partial acknowledgement adds the advice to send again; "nothing" leaves that sentence
    // out.
    QCOMPARE(view.statuses.constLast(),
             "Stopped. The clock acknowledged " + acknowledged + "." +
                 (acknowledged == "nothing" ? "" : " What it holds is not complete: send again."));
    QCOMPARE(clock.transcript().filter("NO-ANSWER").size(),
             1); // nothing went out after the unanswered step
}

void TestValdarSend::manyPigeonsAnnounceThreeDigits_data()
{
    QTest::addColumn<bool>("send");
    QTest::newRow("sent when the user says so, then checked") << true;
    QTest::newRow("nothing sent on No") << false;
}

void TestValdarSend::manyPigeonsAnnounceThreeDigits()
{
    QFETCH(bool, send);
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Jan");
    db.transaction();
    // Each chip is i written as eight upper-case hex digits, so 1234 gives "000004D2" and no two
    // pigeons share a chip.
    for (int i = 1; i <= 1234; ++i)
        QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(1, 'BE', '25', ?, ' ', ?)",
                        {QString::number(i), QString("%1").arg(i, 8, 16, QChar('0')).toUpper()}));
    db.commit();
    QTemporaryDir dir;
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    // The count has three digits: the user is told before anything goes that 1,234 pigeons
    // are announced as 234.
    MessageBoxes::setNextAnswer(send ? MsgAnswer::Yes : MsgAnswer::No);
    int sent = 0;
    QCOMPARE(SendToClock(*m_form, SendRequest{}, view, &sent),
             send ? TransferEnd::Done : TransferEnd::Cancelled);
    QVERIFY2(ShownMessages().constFirst().contains("the 1234 pigeons are announced as 234"),
             qPrintable(ShownMessages().join('\n')));
    if (!send) {
        QVERIFY(clock.transcript().filter("VALDAR ESC").isEmpty());
        return;
    }
    QCOMPARE(sent, 1234);
    QVERIFY(size_t(sent) >
            CountRecordLimit); // so the windows and plomar-cli check the clock's list
    QVERIFY(!clock.transcript().filter("VALDAR RECORD 32 33 34").isEmpty()); // the count: "234"
    QCOMPARE(stored(dir).value("pigeons").toArray().size(), 1234);
    // CheckClock reads the list back, and same() must hold, showing that all 1234 pigeons arrived
    // despite the short count.
    ReadBack readBack;
    QCOMPARE(CheckClock(*m_form, SendRequest{}, view, &readBack), TransferEnd::Done);
    QVERIFY(readBack.same());
}

void TestValdarSend::readBackFindsWhatTheClockLost_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("a clock that keeps all") << QStringList{} << QStringList{} << QStringList{};
    // "twice" is not an emulator argument: the test turns it into an extra pigeon and starts a
    // plain emulator.
    QTest::newRow("a band twice: refused before anything is sent")
        << QStringList{"twice"} << QStringList{} << QStringList{};
    QTest::newRow("a clock that lost one and changed one")
        << QStringList{"--valdar-damage", "2"} << QStringList{"BE-25-0000002 (chip 0A0B0C02)"}
        << QStringList{"BE-25-0000003: 0A0B0C03 here, 0A0B0C00 in the clock"};
}

void TestValdarSend::readBackFindsWhatTheClockLost()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, changed);
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    for (int i = 1; i <= 4; ++i)
        QVERIFY(m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) "
                                "VALUES (1, 'BE', '25', ?, ' ', ?)",
                                {QString("000000000%1").arg(i), QString("0A0B0C0%1").arg(i)}));
    const bool twice = arguments == QStringList{"twice"};
    if (twice) { // a pigeon stored twice, with two chips: the clock could not give it back
        // Band "1" here and "0000000001" above count as the same band, as the expected message
        // shows.
        QVERIFY(m_db->db().exec(
            "INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
            "(1, 'BE', '25', '1', ' ', '0A0B0C09')"));
        arguments.clear();
    }
    Emulator clock(arguments);
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    SendRequest request;
    if (twice) {
        QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Refused);
        QVERIFY2(ShownMessages().constFirst().contains(
                     "BE-25-1: the band is in the list twice (also BE-25-0000000001)"),
                 qPrintable(ShownMessages().join('\n')));
        QVERIFY(clock.transcript().filter("VALDAR ESC").isEmpty()); // the clock's list is as it was
        return;
    }
    // Done here only means every record was acknowledged; only the read-back shows what the clock
    // lost.
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Done); // every record acknowledged
    ReadBack readBack;
    // The check ends Refused when a pigeon is missing. The read-back names pigeons by the
    // seven-digit band the clock holds, as in "BE-25-0000002".
    QCOMPARE(CheckClock(*m_form, request, view, &readBack),
             missing.isEmpty() ? TransferEnd::Done : TransferEnd::Refused);
    QCOMPARE(readBack.missing, missing);
    QCOMPARE(readBack.changed, changed);
    QVERIFY(readBack.extra.isEmpty());
    QCOMPARE(view.statuses.constLast(),
             missing.isEmpty() ? QString("The clock holds every pigeon as it was sent.")
                               : QString("The clock's list differs from what was sent: 1 missing, "
                                         "1 with another chip, 0 not sent."));
}

// QTEST_MAIN creates an application object, which the QTimer::singleShot cancels need in order to
// fire.
QTEST_MAIN(TestValdarSend)
#include "tst_valdarsend.moc"
