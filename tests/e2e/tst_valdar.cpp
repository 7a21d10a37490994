// "From PC To Clock" with the Valdar clock's own dialogue, against the emulator: the
// records it stored, byte for byte, a refused record sent again, and Cancel.
#include "Emulator.h"
#include "Fixtures.h"
#include "KorvaneSchema.h"
#include "ListHistory.h"
#include "MessageBox.h"
#include "TestDatabase.h"
#include "Translate.h"
#include "ValdarRecords.h"
#include "ValdarTransfer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

namespace
{
// A TransferView that records every status text in order and keeps only the latest percentage. A
// progress of -1 means SetProgress was never called. Tests usually check the last status, which is
// the one the transfer ends with.
struct Lines : TransferView {
    QStringList statuses;
    int progress = -1;
    void SetStatus(const QString& text) override { statuses << text; }
    void SetProgress(int percent) override { progress = percent; }
};

// Returns the "valdar" object from the memory file the emulator writes. The open result is not
// checked: an unreadable or missing file gives empty data, whose parsed document yields an empty
// object, so a later comparison fails instead of this call.
QJsonObject stored(QTemporaryDir& dir)
{
    QFile file(dir.filePath("memory.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value("valdar").toObject();
}

// A clock memory holding what the Valdar dialogue stored.
void writeValdarMemory(QTemporaryDir& dir, const QJsonObject& valdar)
{
    // The file is written before the Emulator is built with --memory on the same path, so the
    // emulated clock starts with this content. If the file cannot be opened, qFatal aborts the
    // whole test run.
    QFile memory(dir.filePath("memory.json"));
    if (!memory.open(QIODevice::WriteOnly))
        qFatal("memory file");
    memory.write(QJsonDocument(QJsonObject{{"valdar", valdar}}).toJson());
}

// Turns a JSON array into strings. A value that is not an array gives an empty list, and an
// element that is not a string becomes an empty string.
QStringList texts(const QJsonValue& array)
{
    QStringList all;
    for (const QJsonValue& v : array.toArray())
        all << v.toString();
    return all;
}
} // namespace

class TestValdar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void fancierPigeonsAndBadges();
    void combineWithMemberMarks();
    void refusedRecordGoesAgain_data();
    void refusedRecordGoesAgain();
    void aClockThatRefusesForeverIsStoppable();
    void whatCannotComeBackIsNotSent_data();
    void whatCannotComeBackIsNotSent();
    void cancelInAWait_data();
    void cancelInAWait();
    void countOfNoneFromTheClock();
    void anotherFanciersNameIsAskedFor_data();
    void anotherFanciersNameIsAskedFor();
    void cancelWhileReading_data();
    void cancelWhileReading();
    void manyPigeonsAnnounceThreeDigits_data();
    void manyPigeonsAnnounceThreeDigits();
    void sendThenReceiveGivesThePigeonsBack();
    void anEmptyClockBlanksNobody();
    void readBackFindsWhatTheClockLost_data();
    void readBackFindsWhatTheClockLost();
    void receiveFromTheClock_data();
    void receiveFromTheClock();
    void aListGoesThereAndBackAsItWent_data();
    void aListGoesThereAndBackAsItWent();

private:
    // Rebuilt for each test in init; the form below works on this database.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TransferForm> m_form;
};

// Qt Test runs init before every test function, so each test starts with a fresh database and a
// fresh form. The form is released first because it was built on the old database.
void TestValdar::init()
{
    m_form.reset();
    m_db.reset();
    m_db = std::make_unique<TestDatabase>();
    // The club's five badges (blank rows are no badges and are not sent).
    QVERIFY(m_db->db().exec("UPDATE badges SET badge = id * 11"));
    // A PLOMAR-named form whose text numbers are resolved through Translate. Test 84 compares a
    // shown prompt with Translate(84).
    m_form = std::make_unique<TransferForm>(m_db->db(), TransferNames::Plomar(),
                                            [](int n) { return Translate(n); });
}

// Checks the three blocks the clock stores from one send. The licence "12345678" is followed by
// "0000" to fill twelve places, and the name is cut to its first 20 characters, "Jan
// Peeters-Vandamme". Each pigeon record holds the country, "0000", the year, the last seven band
// characters, the sex and the chip. A pigeon without values gets "XX" and zeros.
void TestValdar::fancierPigeonsAndBadges()
{
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Jan Peeters-Vandamme Senior"); // 27 characters: cut to 20
    QVERIFY(db.exec(
        "INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
        "(1, 'BE', '25', '0001234567', 'F', '0A0B0C0D'), (1, NULL, NULL, NULL, ' ', NULL)"));
    QVERIFY(db.exec("UPDATE badges SET badge = ' ' WHERE id = 2"));      // a blank row is no badge
    // The badges become 11, (blank), 33, 44, 55 and 66. With row 2 blank, five badges remain, each
    // padded to ten digits.
    QVERIFY(db.exec("INSERT INTO badges (id, badge) VALUES (6, '66')")); // six: five are sent
    QTemporaryDir dir;
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    SendRequest request;
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Done);
    // Progress ends at 100 and no message box appears on a clean send.
    QCOMPARE(view.progress, 100);
    QVERIFY(MessageBoxes::shown().isEmpty());
    const QJsonObject v = stored(dir);
    QCOMPARE(v.value("fancier").toString(), QString("123456780000Jan Peeters-Vandamme"));
    // Sorted by country, year, band: the pigeon without any comes first.
    QCOMPARE(texts(v.value("pigeons")),
             QStringList({"XX0000000000000 ", "BE0000251234567F0A0B0C0D"}));
    QCOMPARE(texts(v.value("badges")),
             QStringList({"0000000011", "0000000033", "0000000044", "0000000055", "0000000066"}));
    // One escape-introduced command per block in the emulator's transcript.
    QCOMPARE(clock.transcript().filter("VALDAR ESC").size(), 3); // fancier, pigeons, badges
}

// A combine is sent as one fancier whose record starts with twelve zeros instead of a licence. A
// names block holds each member's name padded to 20 characters, three names making 60. Each pigeon
// carries its owner's place in the combine as the digit after the country: fancier 1's pigeon has
// 1, fancier 3's has 3. Fancier 2 owns no pigeon, so no record with mark 2 appears.
void TestValdar::combineWithMemberMarks()
{
    Database& db = m_db->db();
    for (int id = 1; id <= 3; ++id)
        AddFancier(db, id, QString("1111111%1").arg(id), QString("Member %1").arg(id));
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                    "(3, 'BE', '25', '0000000003', ' ', '33333333'), (1, 'BE', '25', '0000000001', "
                    "' ', '11111111')"));
    QVERIFY(m_form->LoadFancierList(1));
    QVERIFY(m_form->AddCombine("De Vliegers"));
    for (int id = 1; id <= 3; ++id) {
        QVERIFY(m_form->LoadFancierList(id));
        // Each fancier is loaded and then joined, in the order 1, 2, 3, which fixes their marks.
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
    QCOMPARE(texts(v.value("pigeons")),
             QStringList({"BE1000250000001 11111111",
                          "BE3000250000003 33333333"})); // the third member's mark

    // A combine that cannot be found: the current fancier's pigeons with mark 0, the
    // header and an empty names block all the same.
    request.combineId = 99;
    // With id 99 the form still holds fancier 3, the last one loaded. So only his pigeon is sent,
    // with mark 0 after "BE", and the names block is 60 blanks.
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Done);
    const QJsonObject w = stored(dir);
    QCOMPARE(w.value("names").toString(), QString(60, ' '));
    QCOMPARE(texts(w.value("pigeons")), QStringList({"BE0000250000003 33333333"}));
}

void TestValdar::refusedRecordGoesAgain_data()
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

// A record refused a limited number of times is sent again until it is accepted. The two Refused
// rows end the send: the fancier refusal shows text 84 and the badge count refusal shows nothing.
// Either way, the clock's memory finally holds the one pigeon and all five badges.
void TestValdar::refusedRecordGoesAgain()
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
    if (end != int(TransferEnd::Done)) {
        // The clock is not left waiting for the record it refused: sending again works.
        QVERIFY(
            view.statuses.constLast().startsWith("Stopped: the clock did not accept the data."));
        // These rows refuse only once, so this second send on the same emulator is expected to go
        // through completely.
        QCOMPARE(SendToClock(*m_form, SendRequest{}, view), TransferEnd::Done);
    }
    QCOMPARE(texts(stored(dir).value("pigeons")), QStringList{"BE0000251234567F0A0B0C0D"});
    QCOMPARE(texts(stored(dir).value("badges")).size(), 5);
    // The transcript must show the refusal happened, so a Done cannot come from an emulator that
    // ignored the argument.
    QVERIFY(!clock.transcript().filter("VALDAR REFUSED").isEmpty());
}

void TestValdar::aClockThatRefusesForeverIsStoppable()
{
    // The clock answers "N" to the first pigeon at once, every time: the record goes again,
    // paced, and Cancel ends it.
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(
        m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(1, 'BE', '25', '0001234567', ' ', '0A0B0C0D')"));
    // A refusal count of a million means the first pigeon is never accepted within the test. No
    // memory file is given because nothing is checked in it.
    Emulator clock({"--valdar-refuse", "1000000:5"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    bool cancel = false;
    // The timer only fires while events are processed, so the cancel flag can change only if
    // SendToClock runs the event loop during its waits.
    QTimer::singleShot(600, [&cancel] { cancel = true; });
    SendRequest request;
    request.cancelled = [&cancel] { return cancel; };
    Lines view;
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Cancelled);
    const int refused = int(clock.transcript().filter("VALDAR REFUSED").size());
    // At least 2 refusals shows the record went again. At most 40 in about 600 ms shows each retry
    // waits, rather than spinning.
    QVERIFY2(refused >= 2 && refused <= 40,
             qPrintable(QString::number(refused))); // not thousands a second
}

void TestValdar::whatCannotComeBackIsNotSent_data()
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

void TestValdar::whatCannotComeBackIsNotSent()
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
    // The spoiling statement runs after both fanciers and the one pigeon exist, so it can change
    // them or add a clashing pigeon.
    QVERIFY(m_db->db().exec(setUp));
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    QCOMPARE(SendToClock(*m_form, SendRequest{}, view), TransferEnd::Refused);
    QVERIFY2(ShownMessages().constLast().contains(said), qPrintable(ShownMessages().join('\n')));
    // No escape command in the transcript shows the checks ran before the first byte left, so the
    // clock keeps its old list.
    QVERIFY(clock.transcript().filter("VALDAR ESC").isEmpty());
    QCOMPARE(view.statuses.constLast(), QString("Nothing was sent."));
}

void TestValdar::cancelInAWait_data()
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

// Cancel, set after 300 ms, must end a send that is stuck waiting for an answer, without showing a
// message box. The final status names what the clock acknowledged, and adds advice to send again
// whenever something was acknowledged.
void TestValdar::cancelInAWait()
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
    QCOMPARE(view.statuses.constLast(),
             "Stopped. The clock acknowledged " + acknowledged + "." +
                 (acknowledged == "nothing" ? "" : " What it holds is not complete: send again."));
    // Exactly one unanswered step shows the send stopped at the first silence instead of going on.
    QCOMPARE(clock.transcript().filter("NO-ANSWER").size(),
             1); // nothing went out after the unanswered step
}

void TestValdar::anotherFanciersNameIsAskedFor_data()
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
    QTest::newRow("a licence that is none")
        << "12AB56780000Jan Smet"
        << "The clock holds \"Jan Smet\" with the licence \"12AB56780000\"";
}

// A receive into Marie Claes must leave her untouched whenever it ends Refused: her name, her
// licence and her pigeon's chip are compared afterwards.
void TestValdar::anotherFanciersNameIsAskedFor()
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
    // The answers are queued in order. Yes goes to the first question, and No to the next one,
    // about taking the clock's fancier in her place.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace his pigeons
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    Lines view;
    ReceiveRequest request;
    request.boxes = m_form->FillFancierFields();
    // Refused is expected in every row, and the status reports that nothing was stored.
    QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Refused);
    QVERIFY2(ShownMessages().constLast().startsWith(message),
             qPrintable(ShownMessages().join('\n')));
    QCOMPARE(m_db->db().scalar("SELECT name FROM fanciers WHERE id = 2").toString(),
             QString("Marie Claes"));
    QCOMPARE(m_db->db().scalar("SELECT licence FROM fanciers WHERE id = 2").toString(),
             QString("22222222"));
    QCOMPARE(m_db->db().scalar("SELECT elcode FROM pigeons WHERE fancier = 2").toString(),
             QString("0A0B0C0D"));
    QCOMPARE(view.statuses.constLast(), QString("Nothing was stored."));
}

// The emulator starts with an empty memory. The first round receives into the loaded fancier and
// the second after New; both must end Refused, leaving one fancier named Jan with his one pigeon.
void TestValdar::anEmptyClockBlanksNobody()
{
    // A clock nothing was sent to: neither the shown fancier nor a new one is stored.
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(
        m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(1, 'BE', '25', '0001234567', ' ', '0A0B0C0D')"));
    Emulator clock({"--clock", "valdar"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    for (const bool fresh : {false, true}) {
        QVERIFY(m_form->LoadFancierList(1));
        if (fresh)
            m_form->New();
        // Each round starts from a reset with one Yes queued, so the last shown message belongs to
        // this round.
        MessageBoxes::reset();
        MessageBoxes::setNextAnswer(MsgAnswer::Yes);
        Lines view;
        ReceiveRequest request;
        request.boxes = m_form->FillFancierFields();
        QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Refused);
        QVERIFY(ShownMessages().constLast().startsWith("The clock holds no fancier"));
        QCOMPARE(m_db->db().scalar("SELECT name FROM fanciers WHERE id = 1").toString(),
                 QString("Jan"));
        QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
        QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 1);
    }
}

// The clock holds a fancier with no pigeons array. After Yes to replacing, fancier 1 has no
// pigeons, but ListHistory keeps one list for him, which holds his old one.
void TestValdar::countOfNoneFromTheClock()
{
    // The clock's list is empty: the fancier's pigeons are replaced by none, the old list kept.
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(
        m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                        "(1, 'BE', '25', '0001234567', ' ', '0A0B0C0D')"));
    QTemporaryDir dir;
    // The record "123456780000Jan" matches the loaded fancier's licence and name, so no question
    // about another fancier is expected.
    writeValdarMemory(dir, QJsonObject{{"fancier", "123456780000Jan"}});
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    Lines view;
    ReceiveRequest request;
    request.boxes = m_form->FillFancierFields();
    QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Done);
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 0);
    QCOMPARE(ListHistory::Lists(m_db->db(), 1).size(), 1);
}

void TestValdar::cancelWhileReading_data()
{
    QTest::addColumn<int>("answered");
    QTest::newRow("waiting for the fancier") << 0;
    QTest::newRow("waiting for the count") << 1;
}

// Cancel, set after 300 ms, must end a read stuck waiting. Fancier 1 keeps his name and his chip
// 99999999. Two Yes answers are queued in case questions come before the silence.
void TestValdar::cancelWhileReading()
{
    QFETCH(int, answered);
    AddFancier(m_db->db(), 1, "11111111", "Shown");
    QVERIFY(m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES "
                            "(1, 'FR', '20', '0000000001', '99999999')"));
    QTemporaryDir dir;
    writeValdarMemory(dir, QJsonObject{{"fancier", "987654320000Van Dam"},
                                       {"pigeons", QJsonArray{"BE000025  12345 0A0B0C0D"}}});
    Emulator clock({"--memory", dir.filePath("memory.json"), "--valdar-silent-after",
                    QString::number(answered)});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    bool cancel = false;
    QTimer::singleShot(300, [&cancel] { cancel = true; });
    ReceiveRequest request;
    request.boxes = m_form->FillFancierFields();
    request.cancelled = [&cancel] { return cancel; };
    Lines view;
    QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Cancelled);
    QCOMPARE(view.statuses.constLast(), QString("Stopped: nothing was stored."));
    QCOMPARE(m_db->db().scalar("SELECT name FROM fanciers WHERE id = 1").toString(),
             QString("Shown"));
    QCOMPARE(m_db->db().scalar("SELECT elcode FROM pigeons WHERE fancier = 1").toString(),
             QString("99999999"));
}

void TestValdar::manyPigeonsAnnounceThreeDigits_data()
{
    QTest::addColumn<bool>("send");
    QTest::newRow("sent when the user says so, then checked") << true;
    QTest::newRow("nothing sent on No") << false;
}

void TestValdar::manyPigeonsAnnounceThreeDigits()
{
    QFETCH(bool, send);
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Jan");
    // All 1234 inserts share one transaction, so they are committed once.
    db.transaction();
    // Pigeon i gets band i in decimal and chip i as eight uppercase hex digits. For example, i =
    // 255 gives band "255" and chip "000000FF", so every chip is different.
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
    // The fourth argument receives how many pigeon records went out.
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
    // The bytes 32 33 34 are the hexadecimal ASCII codes of "234", the count the clock was given.
    QVERIFY(!clock.transcript().filter("VALDAR RECORD 32 33 34").isEmpty()); // the count: "234"
    QCOMPARE(stored(dir).value("pigeons").toArray().size(), 1234);
    ReadBack readBack;
    // CheckClock reads the list back and compares it with what was sent. same() holds when nothing
    // is missing, changed or extra.
    QCOMPARE(CheckClock(*m_form, SendRequest{}, view, &readBack), TransferEnd::Done);
    QVERIFY(readBack.same());
}

// Sends three pigeons and receives them back into the same fancier. Each returned record is
// matched to the pigeon it came from, so the full band, colour and volring survive even though the
// clock keeps less.
void TestValdar::sendThenReceiveGivesThePigeonsBack()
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
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    QCOMPARE(SendToClock(*m_form, SendRequest{}, view), TransferEnd::Done);
    // Clearing the first pigeon's sex after sending shows that receiving takes the clock's sex:
    // the stored row ends up "F" again.
    QVERIFY(db.exec(
        "UPDATE pigeons SET sex = ' ' WHERE elcode = '0A0B0C0D'")); // the clock's sex counts
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);                    // he has pigeons: replace them
    ReceiveRequest request;
    request.boxes = m_form->FillFancierFields();
    QCOMPARE(ReceiveFromClock(*m_form, request, view), TransferEnd::Done);
    // Only the question about replacing his pigeons is shown: the clock's fancier matches him, so
    // no other question comes.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QSqlQuery q;
    QVERIFY(db.select(q, "SELECT country, year, band, sex, elcode, color, volring FROM pigeons "
                         "WHERE fancier = 1 ORDER BY elcode"));
    QStringList back;
    while (q.next())
        back << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                            q.value(6).toString()}
                    .join('|');
    // Rows are ordered by elcode, so the pigeon with the blank chip comes first.
    QCOMPARE(back, QStringList({"BE|25|0001234599| | |GRI|BE250001234599",
                                "BE|25|0001234567|F|0A0B0C0D|BLA|BE250001234567",
                                "NL|24|7654321| |1A1B1C1D|RED|NL247654321"}));
    // The receive stays on fancier 1 and adds no fancier.
    QCOMPARE(m_form->SelectedFancierId, 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    // The licence went as twelve characters and comes back as the eight it was.
    QCOMPARE(db.scalar("SELECT licence FROM fanciers WHERE id = 1").toString(),
             QString("12345678"));
}

void TestValdar::readBackFindsWhatTheClockLost_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("a clock that keeps all") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("a band twice: refused before anything is sent")
        << QStringList{"twice"} << QStringList{} << QStringList{};
    QTest::newRow("a clock that lost one and changed one")
        << QStringList{"--valdar-damage", "2"} << QStringList{"BE-25-0000002 (chip 0A0B0C02)"}
        << QStringList{"BE-25-0000003: 0A0B0C03 here, 0A0B0C00 in the clock"};
}

void TestValdar::readBackFindsWhatTheClockLost()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, changed);
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    // Four pigeons with bands 0000000001 to 0000000004 and chips 0A0B0C01 to 0A0B0C04, so each can
    // be named in the read-back lists.
    for (int i = 1; i <= 4; ++i)
        QVERIFY(m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) "
                                "VALUES (1, 'BE', '25', ?, ' ', ?)",
                                {QString("000000000%1").arg(i), QString("0A0B0C0%1").arg(i)}));
    const bool twice = arguments == QStringList{"twice"};
    // Band "1" and band "0000000001" are written differently but are expected to be reported as
    // the same band twice. The send must then refuse before any command goes out.
    if (twice) { // a pigeon stored twice, with two chips: the clock could not give it back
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
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Done); // every record acknowledged
    ReadBack readBack;
    // CheckClock ends Refused exactly when a pigeon is missing in these rows. No row expects extra
    // pigeons in the clock.
    QCOMPARE(CheckClock(*m_form, request, view, &readBack),
             missing.isEmpty() ? TransferEnd::Done : TransferEnd::Refused);
    QCOMPARE(readBack.missing, missing);
    QCOMPARE(readBack.changed, changed);
    QVERIFY(readBack.extra.isEmpty());
    // The status gives the three counts. With the damage row that is 1 missing, 1 with another
    // chip and 0 not sent.
    QCOMPARE(view.statuses.constLast(),
             missing.isEmpty() ? QString("The clock holds every pigeon as it was sent.")
                               : QString("The clock's list differs from what was sent: 1 missing, "
                                         "1 with another chip, 0 not sent."));
}

void TestValdar::receiveFromTheClock_data()
{
    QTest::addColumn<bool>("afterNew");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("expected"); // country|year|band|sex|elcode
    // The third record carries the first one's chip: it is named, and left out on Yes.
    const QStringList fromClock = {"BE|25|0009999| |0A0B0C0D", "NL|24|00000000000|F|1A1B1C1D"};
    // The clock's band "0009999" is stored as it came, and the band of seven blanks is stored as
    // eleven zeros.
    QTest::newRow("into the current fancier; bands of blanks and digits; a chip twice is named")
        << false << false << fromClock;
    QTest::newRow("after New: a new fancier") << true << false << fromClock;
    QTest::newRow("cancelled: nothing changes")
        << false << true << QStringList({"FR|20|0000000001| |99999999"});
}

// Receives the clock's list into the loaded fancier, into a new fancier after New, or is
// cancelled. The clock record gives licence "987654320000" and a name padded with blanks, and both
// are stored trimmed: licence 98765432 and "Van Dam".
void TestValdar::receiveFromTheClock()
{
    QFETCH(bool, afterNew);
    QFETCH(bool, cancel);
    QFETCH(QStringList, expected);
    Database& db = m_db->db();
    AddFancier(db, 1, "11111111", "Shown");
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                    "(1, 'FR', '20', '0000000001', ' ', '99999999')"));
    QTemporaryDir dir;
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
    // Without cancel the flag stays false, so the callback never stops the read.
    bool stop = false;
    if (cancel)
        QTimer::singleShot(500, [&stop] { stop = true; });
    request.cancelled = [&stop] { return stop; };
    // Into the current fancier, two questions come first: replacing his pigeons, then taking the
    // clock's name and licence. After New only the chip question comes.
    if (!afterNew) {
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace his pigeons
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // and his name and licence by the clock's
    }
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // store the others without the chip twice
    const TransferEnd end = ReceiveFromClock(*m_form, request, view);
    if (!cancel) {
        const QStringList shown = ShownMessages();
        if (!afterNew)
            QVERIFY(shown.at(1).startsWith(
                "The clock holds the fancier \"Van Dam\" (licence 98765432)."));
        // The last message names the left-out record by its place in the clock's list, and names
        // the earlier record whose chip it repeats.
        QVERIFY2(shown.constLast().startsWith(
                     "1 of the clock's 3 pigeons cannot be stored:\n\nDE-23-12345 (pigeon 3 of the "
                     "clock): the El. band 0A0B0C0D is in the list twice (also BE-25-0009999 "
                     "(pigeon 1 of the clock))"),
                 qPrintable(shown.join('\n')));
        QCOMPARE(view.statuses.constLast(), QString("Read from the clock and stored: Van Dam with "
                                                    "2 pigeons (1 of the clock's left out)."));
    }
    QCOMPARE(end, cancel ? TransferEnd::Cancelled : TransferEnd::Done);
    // After New the stored owner is found by the exact name "Van Dam", which shows the record's
    // trailing blanks were not stored. A missing row gives 0, which the next check catches.
    const int owner = afterNew && !cancel
                          ? db.scalar("SELECT id FROM fanciers WHERE name = ?", {"Van Dam"}).toInt()
                          : 1;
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
        // The new fancier's address is stored as a single blank.
        QCOMPARE(db.scalar("SELECT adress FROM fanciers WHERE id = ?", {owner}).toString(),
                 QString(" "));
        QCOMPARE(db.scalar("SELECT licence FROM fanciers WHERE id = ?", {owner}).toString(),
                 QString("98765432"));
        QCOMPARE(MessageBoxes::shown().size(), 1); // no pigeons: no question but the chip twice
    }
    if (cancel)
        QCOMPARE(db.scalar("SELECT name FROM fanciers WHERE id = 1").toString(), QString("Shown"));
}

void TestValdar::aListGoesThereAndBackAsItWent_data()
{
    QTest::addColumn<bool>("korvane");
    QTest::addColumn<bool>("twiceBand"); // the list holds one band twice, written two ways
    QTest::newRow("PLOMAR") << false << false;
    QTest::newRow("Korvane") << true << false;
    QTest::newRow("PLOMAR, a band twice: refused before anything is sent") << false << true;
    QTest::newRow("Korvane, a band twice: refused before anything is sent") << true << true;
}

// Runs the same send, check and receive on a PLOMAR database and on a Korvane database built in a
// temporary file. All SQL uses the form's TransferNames, so one set of statements fits both
// schemas. The Korvane translator returns "P" for text 30 and "T" followed by the number for any
// other.
void TestValdar::aListGoesThereAndBackAsItWent()
{
    // Two fanciers without a licence, a country and a year of one character, a chip in small
    // letters: to the clock and back, each comes back as he went.
    QFETCH(bool, korvane);
    QFETCH(bool, twiceBand);
    QTemporaryDir files;
    Database korvaneDb;
    std::unique_ptr<TransferForm> form;
    if (korvane) {
        QString error;
        korvaneDb = Database::open(DatabaseLocation::parse(files.filePath("dvb.db")), &error);
        QVERIFY2(korvaneDb.isOpen() && KorvaneSchema::CreateTables(korvaneDb), qPrintable(error));
        form = std::make_unique<TransferForm>(korvaneDb, TransferNames::Korvane(), [](int n) {
            return n == 30 ? QString("P") : QString("T%1").arg(n);
        });
    } else {
        form = std::make_unique<TransferForm>(m_db->db(), TransferNames::Plomar(),
                                              [](int n) { return Translate(n); });
    }
    Database& db = form->db();
    const TransferNames& n = form->names();
    const QString mark = form->SexMark();
    // Each fancier is saved after New with a name and blank fields and no licence. The saved
    // fancier becomes SelectedFancierId.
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
    // One-character country "B", one-character year "5", a chip in small letters and a fancier
    // without a licence are each awkward for the fixed-width records.
    addPigeon(jan, "B", "26", "1234567", mark, "0a0b0c0d");
    addPigeon(jan, "NL", "5", "0000042", " ", "1A1B1C1D");
    addPigeon(jan, "BE", "25", "7777771", " ", " ");
    // "0007777771" repeats band "7777771", written another way, so the send for Jan must be
    // refused.
    if (twiceBand)
        addPigeon(jan, "BE", "25", "0007777771", " ", "2A2B2C2D");
    addPigeon(piet, "DE", "24", "0000001", " ", "3A3B3C3D");
    addPigeon(piet, "DE", "24", "0000002", " ", " ");
    // Chips are uppercased before comparing, so the lowercase chip inserted above equals the
    // capitals it comes back as. Rows are ordered by band.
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
    // A fancier without a licence gives an empty string once trimmed.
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
    for (const int owner : {jan, piet}) {
        const QStringList before = listOf(owner);
        QVERIFY(form->LoadFancierList(owner));
        Lines view;
        // For Jan with the doubled band, his list is compared with the one taken before, proving
        // nothing changed. Piet's round still runs.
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
        // Jan's first pigeon is stored as country "B" padded with a blank, the year "26", band
        // "1234567", the form's sex mark and the chip in capitals.
        if (owner == jan)
            QVERIFY(texts(stored(dir).value("pigeons"))
                        .contains("B 0000261234567" + mark + "0A0B0C0D"));
        ReadBack readBack;
        QCOMPARE(CheckClock(*form, SendRequest{}, view, &readBack), TransferEnd::Done);
        QVERIFY2(readBack.same(), qPrintable(readBack.summary()));
        // Back into him: his list as it went (the chip in capitals, as every chip is kept).
        MessageBoxes::reset();
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace his pigeons
        MessageBoxes::setNextAnswer(MsgAnswer::No); // not without the pigeons that cannot be stored
        ReceiveRequest request;
        request.boxes = form->FillFancierFields();
        const TransferEnd end = ReceiveFromClock(*form, request, view);
        QCOMPARE(end, TransferEnd::Done);
        // Only the replace question is shown, so the queued No is never asked for. His list comes
        // back unchanged and he still has no licence.
        QCOMPARE(MessageBoxes::shown().size(), 1); // the question whether to replace his pigeons
        QCOMPARE(listOf(owner), before);
        QCOMPARE(licenceOf(owner), QString());
    }
    // Read after New, a fancier without a licence is a new fancier (he shares no licence).
    const int fanciers = db.scalar(QString("SELECT count(*) FROM %1").arg(n.fancierTable)).toInt();
    form->New();
    Lines view;
    ReceiveRequest request;
    request.boxes = form->FillFancierFields();
    MessageBoxes::reset();
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // the chip Piet has: left out
    QCOMPARE(ReceiveFromClock(*form, request, view), TransferEnd::Done);
    QCOMPARE(db.scalar(QString("SELECT count(*) FROM %1").arg(n.fancierTable)).toInt(),
             fanciers + 1);
    QVERIFY2(ShownMessages().constLast().contains(
                 "the El. band 3A3B3C3D is on pigeon DE-24-0000001 of Piet Goris already"),
             qPrintable(ShownMessages().join('\n')));
    // In the PLOMAR rows this database was never opened.
    korvaneDb.close();
}

QTEST_MAIN(TestValdar)
#include "tst_valdar.moc"
