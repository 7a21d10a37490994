// Update Clock and Read Clock against the emulated clock, checking the bytes it received
// and the rows the program stored.
#include "ClockLink.h"
#include "ClockTransfer.h"
#include "ClubSchema.h"
#include "Emulator.h"
#include "Fixtures.h"
#include "General.h"
#include "ListHistory.h"
#include "MessageBox.h"
#include "OtherWriter.h"
#include "PigeonGrid.h"
#include "PigeonList.h"
#include "TestDatabase.h"
#include "Translate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace
{

// Stands in for the window: records every status text in order and counts ShowFancier calls, so a
// test can check afterwards what a conversation told the user. Through onStatus, a test can also
// act at a chosen status, usually by raising m_stop as a Cancel click would.
struct RecordingView : ClockView {
    // In order of arrival; tests read constLast() for the summary a conversation ends with.
    QStringList statuses;
    // Number of ShowFancier calls. A download that stores nothing must leave it at 0.
    int shown = 0;
    // Called after the text is recorded, with the same text. Empty by default, so plain views only
    // record.
    std::function<void(const QString&)> onStatus;
    void SetStatus(const QString& text) override
    {
        // Record first, so the status that triggers a Cancel is itself in the list.
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    int fancier = 0; // the fancier a download stored and showed
    // fancier stays 0 until a download calls this, which lets tests prove that the window kept the
    // fancier it showed.
    void ShowFancier(int fancierId) override
    {
        ++shown;
        fancier = fancierId;
    }
};

// Formats bytes in the emulator's received() style, as upper-case pairs separated by spaces: bytes
// 0x0A 0xFF give "0A FF".
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The payloads received with a given command code (hex, as "51").
QStringList receivedWith(const Emulator& clock, const QString& code)
{
    // Keeps the order in which the clock received the packets, so index 0 is the first packet with
    // that code.
    QStringList found;
    // section(' ', 2, 2) is the third field: for "6C 82 51 64 ..." it is "51". The comparison is
    // exact, so "5" matches no packet.
    for (const QString& p : clock.received()) {
        if (p.section(' ', 2, 2) == code)
            found << p;
    }
    return found;
}

// Inserts the values exactly as given, without the normalising the program does, so tests can
// plant lower-case sexes, short years and long bands. A failed insert aborts the whole run, since
// no later check would mean anything.
void addPigeon(Database& db, int fancier, const QVariant& elcode, const QVariant& country,
               const QVariant& year, const QVariant& band, const QVariant& sex,
               const QVariant& color)
{
    if (!db.exec("INSERT INTO pigeons (fancier, elcode, country, year, band, sex, color) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {fancier, elcode, country, year, band, sex, color}))
        qFatal("fixture pigeon");
}

// Builds one fixed-width fancier record for the emulator's memory: the licence (up to 8 bytes)
// padded with NUL bytes to 8, the name at 25, then a fixed address, zip, city and two number
// fields. downloadOmnira shows the last two come back as kxx 12.5 and kyy 3.0.
QString fancierRecord(const QByteArray& licence, const QString& name)
{
    // A short licence is padded with NUL bytes, not zeros: "1234" becomes "1234" and four NUL
    // bytes, and downloadOmnira shows it read back as "12340000".
    QByteArray r = licence + QByteArray(8 - licence.size(), '\0');
    // Appending 25 spaces and then cutting to 25 both pads and truncates: "Jan Peeters" (11) gains
    // 14 spaces.
    r += (name.toLatin1() + QByteArray(25, ' ')).left(25);
    r += QByteArray("Dorp 9                   ") + "8900  " + QByteArray("Ieper               ") +
         "12.5    " + "3       ";
    return QString::fromLatin1(r);
}

// Writes memory.json for the emulator's --memory option and returns its path. Every call in the
// same directory overwrites the same file.
QString memoryFile(QTemporaryDir& dir, const QStringList& fanciers, const QJsonArray& pigeons,
                   const QString& clock = "Omnira")
{
    QFile file(dir.filePath("memory.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QJsonObject{{"clock", clock},
                                         {"fanciers", QJsonArray::fromStringList(fanciers)},
                                         {"pigeons", pigeons}})
                   .toJson());
    return file.fileName();
}

// One pigeon of the emulator's memory. fancier is an index into the fanciers list, counted from 0
// (fleetyFancierOutOfRange gives 5 with a single fancier). country is three characters and year
// two, as the clock holds them.
QJsonObject pigeon(int fancier, const QString& elcode, const QString& band,
                   const QString& sex = "F", const QString& colour = "BLA ")
{
    return {{"fancier", fancier}, {"number", 1},  {"elcode", elcode}, {"country", "BE "},
            {"year", "25"},       {"band", band}, {"sex", sex},       {"colour", colour}};
}

// Reads a fancier's pigeons back in insertion order (rowid) as seven fields joined by '|'. A whole
// row can then be compared at once, e.g. "0A0B0C0D|BE |25|01234567|F|    |BE 25-01234567F".
QStringList storedPigeons(Database& db, int fancier)
{
    QSqlQuery q;
    db.select(
        q,
        "SELECT elcode, country, year, band, sex, color, volring FROM pigeons WHERE fancier = ? "
        "ORDER BY rowid",
        {fancier});
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        // All seven selected columns, in the order of the SELECT.
        for (int i = 0; i < 7; ++i)
            cells << q.value(i).toString();
        rows << cells.join('|');
    }
    return rows;
}
} // namespace

// Runs Update Clock, Read Clock and the Omnira check against a live emulator. Each test then
// checks both the bytes the clock received and the rows stored.
class TestClockTransfer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void uploadRecords_data();
    void uploadRecords();
    void uploadWithoutPigeonsOrLicence();
    void pigeon300();
    void cancelDuringTheFancierRecord();
    void cancelBetweenPigeonsIsNotForgotten();
    void refusals_data();
    void refusals();
    void downloadOmnira();
    void downloadNamesPigeonsThatCannotBeStored_data();
    void downloadNamesPigeonsThatCannotBeStored();
    void fanciersWithoutALicenceStayApart();
    void whatCannotComeBackIsNotSent_data();
    void whatCannotComeBackIsNotSent();
    void aOneDigitYearComesBackAsItWent();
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
    void roundTrip_data();
    void roundTrip();
    void ansiTextBothWays();
    void replyWithoutDataIsNoAnswer();

private:
    // The conversations on the emulated clock's port, stopped by m_stop (a Cancel).
    ClockLink link()
    {
        // A new ClockLink per conversation on m_port. Its stop callback reads m_stop through this,
        // so a timer or status hook that sets m_stop cancels the conversation already under way.
        return ClockLink(m_port, [this] { return m_stop; });
    }
    bool upload(const UploadSettings& settings, ClockView& view)
    {
        // The link is a named local because UpdateClock takes it by reference.
        ClockLink l = link();
        return UpdateClock(club(), l, settings, view);
    }
    bool readOmnira(ClockView& view)
    {
        ClockLink l = link();
        return ReadOmniraClock(club(), l, view);
    }
    bool readFleety(ClockView& view)
    {
        ClockLink l = link();
        return ReadFleetyClock(club(), l, view);
    }
    bool checkOmnira(int fancierId, ClockView& view, QStringList* differences)
    {
        // Differences between the fancier's stored pigeons and the clock's list go into
        // differences.
        ClockLink l = link();
        return CheckOmniraClock(club(), l, fancierId, view, differences);
    }
    // The database the conversations store to: the test's, or another one a test opens.
    Database& club() { return m_other ? *m_other : m_db->db(); }
    // Not owned. It is set only while a test's own database is alive and must be set back to
    // nullptr before that database is destroyed.
    Database* m_other = nullptr;
    // Port number and club-antenna flag. Tests set clubAntenna to send everything through the
    // antenna box.
    ClockLink::Port m_port;
    // Read by each link's stop callback. Setting it is how tests click Cancel.
    bool m_stop = false;
    std::unique_ptr<TestDatabase> m_db;
};

// QTest calls this before every test function and every data row, so each starts with an empty
// database, port 1 without the antenna, and no Cancel pending.
void TestClockTransfer::init()
{
    m_other = nullptr;
    // The previous database is destroyed before a new one is made, so two never exist at once.
    m_db.reset();
    m_db = std::make_unique<TestDatabase>();
    m_port = {1, false};
    m_stop = false;
    // 46 is '.', so kxx 4.5 goes to the clock as "4.5" in the expected fancier record.
    DecimalSeparator = 46;
}

void TestClockTransfer::uploadRecords_data()
{
    // Emulated clock type, passed to the emulator's --clock option.
    QTest::addColumn<QString>("clock");
    QTest::addColumn<bool>("fleety");
    // Index of the upload option: 0, 1 or 2 for options 1 to 3.
    QTest::addColumn<int>("option");
    // The select packets (code FA) expected, if any.
    QTest::addColumn<QStringList>("selects");
    QTest::addColumn<QString>("pigeonOne"); // the first pigeon packet
    // The year "5" goes as "5 ": "50" would be another year.
    QTest::newRow("Omnira, option 2 sends no select")
        << "omnira" << false << 1 << QStringList{}
        << "6C 82 52 18 00 01 " + hex("0A0B0C0DBE 5 -    123 ");
    // Option 1 sends no select. Options 2 and 3 send one whose last byte is the option index, "01"
    // or "02". An Omnira upload sends none even with option 2.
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

void TestClockTransfer::uploadRecords()
{
    QFETCH(QString, clock);
    QFETCH(bool, fleety);
    QFETCH(int, option);
    QFETCH(QStringList, selects);
    QFETCH(QString, pigeonOne);
    Database& db = m_db->db();
    // kxx 4.5 checks the number formatting with DecimalSeparator. The second number field is empty
    // and goes as eight spaces.
    QVERIFY(db.exec("INSERT INTO fanciers (id, licence, name, adress, zip, city, kxx) "
                    "VALUES (1, '12340000', 'Jan Peeters', 'Dorp 1', '8900', 'Ieper', 4.5)"));
    // Lower-case sex goes as a space; a long band keeps its rightmost characters.
    addPigeon(db, 1, "0A0B0C0D", "BE", "5", "123", "f", "BLA");
    // Exercises the other rules: country "NL" goes as "NL ". The 10-character band keeps its
    // rightmost 7 characters ("2345678") on the Omnira but goes whole on the Fleety, which also
    // carries the colour "RODE".
    addPigeon(db, 1, "1A1B1C1D", "NL", "25", "0012345678", "F", "RODE");
    Emulator emulated({"--clock", clock});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));

    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    settings.fleety = fleety;
    settings.option = option;
    int saved = 0;
    // Counts calls: the list must be saved exactly once per upload. Returning true lets the upload
    // go on.
    settings.saveList = [&] {
        ++saved;
        return true;
    };
    QVERIFY(upload(settings, view));
    QCOMPARE(saved, 1);

    // Compared as a whole list, so a select sent twice or on an Omnira fails.
    QCOMPARE(receivedWith(emulated, "FA"), selects);
    // Licence 8, name 25, address 25, zip 6, city 20, kxx 8 and 8 blank bytes: the 100-byte
    // record, NUL-free because the licence is already 8 digits.
    const QString fancier =
        "6C 82 51 64 " +
        hex(QByteArray("12340000") + "Jan Peeters              " + "Dorp 1                   " +
            "8900  " + "Ieper               " + "4.5     " + "        ");
    QCOMPARE(receivedWith(emulated, "51"), QStringList{fancier});
    const QStringList pigeons = receivedWith(emulated, "52");
    // The marker packet plus one packet per pigeon.
    QCOMPARE(pigeons.size(), 3);
    // The marker goes first, numbered 00 00. uploadWithoutPigeonsOrLicence shows it is left out
    // when there are no pigeons.
    QCOMPARE(pigeons[0], QString("6C 82 52 08 00 00 39 39 39 39 39 39"));
    // Sorted by year: "25" before "5".
    QCOMPARE(pigeons[2], pigeonOne.replace("00 01", "00 02"));
    // Records differ by clock: the Omnira's drops the colour and keeps 7 band characters, while
    // the Fleety's keeps the whole band and the colour.
    const QString second = fleety ? "6C 82 52 1F 00 01 " + hex("1A1B1C1DNL 25-0012345678FRODE")
                                  : "6C 82 52 18 00 01 " + hex("1A1B1C1DNL 25-2345678F");
    QCOMPARE(pigeons[1], second);
    // Every upload begins with the status request (code 50) and ends with the finish (code 56).
    QCOMPARE(emulated.received().constFirst(), QString("6C 82 50 01 00"));
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
    QCOMPARE(view.statuses.constLast(), QString("Sent to the clock: the fancier and 2 pigeons."));
    QVERIFY(view.statuses.contains(Translate(53)));
    // The clock's ready text from the status reply is shown as a status.
    QVERIFY(view.statuses.contains("OMNIRA READY") || view.statuses.contains("FLEETY READY"));
}

void TestClockTransfer::uploadWithoutPigeonsOrLicence()
{
    // A fancier with neither licence nor pigeons.
    QVERIFY(m_db->db().exec("INSERT INTO fanciers (id, name) VALUES (2, 'Zonder')"));
    Emulator emulated({});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 2;
    QVERIFY(upload(settings, view));
    // The 35 characters are "6C 82 51 64 " (12) plus 8 bytes as 23 characters. A missing licence
    // goes as eight "0" characters, the form fanciersWithoutALicenceStayApart reads back as "no
    // licence".
    QCOMPARE(receivedWith(emulated, "51").value(0).left(35),
             QString("6C 82 51 64 30 30 30 30 30 30 30 30"));
    QVERIFY(receivedWith(emulated, "52").isEmpty()); // no marker without pigeons
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));

    // A fancier that is not there: the message, then the finish.
    settings.fancierId = 77;
    QVERIFY(!upload(settings, view));
    QCOMPARE(ShownMessages(), QStringList{Translate(56) + " | " + Translate(57)});
    // One finish per upload: the failed upload sends its finish too.
    QCOMPARE(emulated.received().count("6C 82 56 01 00"), 2);
}

void TestClockTransfer::pigeon300()
{
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Veel");
    // All 300 inserts are committed as one transaction.
    db.transaction();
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
    // The marker plus 300 pigeon packets.
    QCOMPARE(pigeons.size(), 301);
    // The last pigeon is numbered 01 2C, which is 300: pigeon numbers take two bytes, high byte
    // first.
    QVERIFY2(pigeons.constLast().startsWith("6C 82 52 18 01 2C "), qPrintable(pigeons.constLast()));
    // Index 256 is the 256th pigeon (the marker is index 0), numbered 01 00. This is where the
    // number first needs its high byte.
    QVERIFY(pigeons[256].startsWith("6C 82 52 18 01 00 "));
}

void TestClockTransfer::cancelDuringTheFancierRecord()
{
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    // Through the antenna box: received(true) below then shows which channel each packet went to.
    m_port.clubAntenna = true;
    // The fancier record (code 51) goes unanswered for 1000 attempts, so the conversation keeps
    // asking it until the Cancel.
    Emulator emulated({"--no-answer", "1000:51"});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    // A status beginning with the licence starts a 300 ms timer for the Cancel, so m_stop rises
    // while the unanswered fancier record is still being asked.
    view.onStatus = [this](const QString& text) {
        if (text.startsWith("12345678"))
            QTimer::singleShot(300, [this] { m_stop = true; });
    };
    UploadSettings settings;
    settings.fancierId = 1;
    // A Cancel makes the upload return false.
    QVERIFY(!upload(settings, view));
    const QStringList all = emulated.received(true);
    // The box is opened before anything else, with the same packet BuildAntennaOpen sends in the
    // link tests.
    QCOMPARE(all.constFirst(), QString("0: 6C 00 CA 02 00 00"));
    // Even a cancelled upload sends its finish, and sends it once.
    QCOMPARE(all.count("0: 6C 82 56 01 00"), 1);
    // The box is closed last, after the finish, so a Cancel does not leave it open.
    QCOMPARE(all.constLast(), QString("0: 6C 00 CB 02 00 00"));
    // No pigeon packet follows the cancelled fancier record.
    QVERIFY(receivedWith(emulated, "52").isEmpty());
}

void TestClockTransfer::cancelBetweenPigeonsIsNotForgotten()
{
    // Cancel clicked while the first pigeon shows: the record under way still goes, and the
    // upload ends there; no later step takes the Cancel back.
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    // Two pigeons, so an upload that ignored the Cancel would send a second pigeon packet.
    addPigeon(m_db->db(), 1, "0A0B0C0D", "BE", "25", "0000000001", " ", "");
    addPigeon(m_db->db(), 1, "1A1B1C1D", "BE", "25", "0000000002", " ", "");
    Emulator emulated({});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    // "1 0A0B0C0D" is the status shown while the first pigeon goes. The Cancel is raised at once,
    // during that step.
    view.onStatus = [this](const QString& text) {
        if (text.startsWith("1 0A0B0C0D"))
            m_stop = true;
    };
    UploadSettings settings;
    settings.fancierId = 1;
    QVERIFY(!upload(settings, view));
    const QStringList pigeons = receivedWith(emulated, "52");
    QCOMPARE(pigeons.size(), 2); // the marker and the first pigeon
    // The one pigeon sent is numbered 00 01.
    QVERIFY(pigeons.constLast().startsWith("6C 82 52 18 00 01 "));
    QCOMPARE(emulated.received().count("6C 82 56 01 00"), 1); // the finish still goes
    // The closing status says the clock may hold part of the list rather than claiming success.
    QCOMPARE(view.statuses.constLast(),
             QString("Update Clock ended early: the clock may hold part of the list."));
}

void TestClockTransfer::refusals_data()
{
    // Extra emulator options: "--refuse" gives the command code and the status the clock answers
    // it with.
    QTest::addColumn<QStringList>("options");
    // Whether the fancier record reached the clock before the refusal.
    QTest::addColumn<bool>("fancierSent");
    QTest::newRow("fancier record refused, status 4") << QStringList{"--refuse", "51=4"} << true;
    // On the Fleety the select goes before the fancier record, so refusing it means no record is
    // sent.
    QTest::newRow("select refused, status 5")
        << QStringList{"--refuse", "FA=5", "--clock", "fleety"} << false;
}

void TestClockTransfer::refusals()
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
    // Fleety with option index 1, so a select (FA) is sent, as in the "Fleety, option 2" row.
    settings.fleety = true;
    settings.option = 1;
    QVERIFY(!upload(settings, view));
    // Both refusals show the same single message.
    QCOMPARE(ShownMessages(), QStringList{Translate(55) + " | " + Translate(48)});
    QCOMPARE(receivedWith(emulated, "51").size(), fancierSent ? 1 : 0);
    QVERIFY(receivedWith(emulated, "52").isEmpty());
    // A refusal still ends with the finish.
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
    // A refusal is not reported as a busy clock beside the refusal.
    for (const QString& status : view.statuses)
        QVERIFY2(!status.startsWith(Translate(54)), qPrintable(status));
}

void TestClockTransfer::downloadNamesPigeonsThatCannotBeStored_data()
{
    // The answer given to the question listing the pigeons that cannot be stored.
    QTest::addColumn<bool>("storeTheOthers");
    QTest::newRow("Yes: the others are stored") << true;
    QTest::newRow("No: nothing is stored") << false;
}

void TestClockTransfer::downloadNamesPigeonsThatCannotBeStored()
{
    // The clock's list holds a chip twice, one that is no chip and one in small letters that
    // another fancier's pigeon carries: each is named before anything is stored.
    QFETCH(bool, storeTheOthers);
    QTemporaryDir dir;
    // Els (fancier 7) holds the chip that the clock's pigeon 4 carries in small letters.
    AddFancier(m_db->db(), 7, "77777777", "Els");
    // Two of her pigeons carry it (an older program let them): still one pigeon of the clock.
    QVERIFY(m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES (7, "
                            "'BE', '25', '0000000009', "
                            "'ABCDEF01'), (7, 'BE', '25', '0000000010', 'abcdef01')"));
    // Of the five clock pigeons, the second repeats the first one's chip, the third has no chip,
    // and the fourth clashes with Els's chip in another case. That leaves two to store: the first
    // and "1a1b1c1d".
    const QJsonArray pigeons{pigeon(0, "0A0B0C0D", "1234567"), pigeon(0, "0A0B0C0D", "1234568"),
                             pigeon(0, "XYZ12345", "1234569"), pigeon(0, "abcdef01", "1234570"),
                             pigeon(0, "1a1b1c1d", "1234571")};
    Emulator emulated(
        {"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan Peeters")}, pigeons)});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    // Counted before the read, to prove that "No" adds no fancier.
    const int fanciers = m_db->db().scalar("SELECT count(*) FROM fanciers").toInt();
    MessageBoxes::setNextAnswer(storeTheOthers ? MsgAnswer::Yes : MsgAnswer::No);
    RecordingView view;
    // The read succeeds only when the user agrees to store the others.
    QCOMPARE(readOmnira(view), storeTheOthers);
    // The last box shown is the question listing the refused pigeons.
    const QString asked = MessageBoxes::shown().constLast().prompt;
    QVERIFY2(asked.startsWith("3 of the clock's 5 pigeons cannot be stored:"), qPrintable(asked));
    // The first of two equal chips is kept and the later one is named. The 7-digit band "1234568"
    // is shown padded to 8 digits.
    QVERIFY2(
        asked.contains(
            "BE-25-01234568 (pigeon 2 of the clock): the El. band 0A0B0C0D is in the list twice"),
        qPrintable(asked));
    QVERIFY2(asked.contains("(pigeon 3 of the clock): the El. band \"XYZ12345\" is not a chip"),
             qPrintable(asked));
    // Only the start of Els's pigeon name is checked: her band is "0000000009" or "0000000010".
    QVERIFY2(asked.contains(
                 "(pigeon 4 of the clock): the El. band ABCDEF01 is on pigeon BE-25-00000000"),
             qPrintable(asked));
    // "No" stores nothing at all, not even the clock's fancier, and the status says so.
    if (!storeTheOthers) {
        QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), fanciers);
        QCOMPARE(view.statuses.constLast(), QString("Nothing was stored."));
        return;
    }
    // The summary counts stored pigeons and also those left out: 2 stored and 3 left out of 5.
    QCOMPARE(
        view.statuses.constLast(),
        QString(
            "Read from the clock and stored: 1 fancier, 2 pigeons (3 of the clock's left out)."));
    // The fancier the download showed is the one it stored to.
    const int id = view.fancier;
    QStringList chips;
    for (const QString& row : storedPigeons(m_db->db(), id))
        chips << row.section('|', 0, 0);
    QCOMPARE(chips, QStringList({"0A0B0C0D", "1A1B1C1D"})); // in capitals, as every chip
}

void TestClockTransfer::downloadOmnira()
{
    QTemporaryDir dir;
    // Licence "1234" is stored without zeros, so it does not match the clock's "12340000".
    AddFancier(m_db->db(), 5, "1234", "Stored Without Zeros");
    // The second pigeon's sex is a space.
    QJsonArray pigeons{pigeon(0, "0A0B0C0D", "1234567"), pigeon(0, "1A1B1C1D", "7654321", " ")};
    // A raw pigeon record cut short after the band "123", to check how a short reply is stored.
    QJsonObject shortOne{{"fancier", 0}, {"number", 3}, {"raw", "2A2B2C2DNL 24-123"}};
    pigeons << shortOne;
    Emulator emulated(
        {"--memory", memoryFile(dir, {fancierRecord("1234", "Jan Peeters")}, pigeons)});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    QVERIFY(readOmnira(view));
    // The window is told once, about the new fancier.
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
    QCOMPARE(q.value(1).toString(), QString("Jan Peeters              "));
    // The sort key is the upper-case name without spaces.
    QCOMPARE(q.value(2).toString(), QString("JANPEETERS"));
    QCOMPARE(q.value(3).toString(), QString("8900  "));
    // These two come from fancierRecord's fixed "12.5" and "3" fields.
    QCOMPARE(q.value(4).toDouble(), 12.5);
    QCOMPARE(q.value(5).toDouble(), 3.0);
    // 7-digit bands gain a leading 0 ("1234567" becomes "01234567") and the last field is country,
    // year, band and sex run together. The colour is blank although the emulator's pigeons carry
    // "BLA ". The short record yields band "0123    " with blank sex and colour.
    QCOMPARE(storedPigeons(m_db->db(), id),
             QStringList({"0A0B0C0D|BE |25|01234567|F|    |BE 25-01234567F",
                          "1A1B1C1D|BE |25|07654321| |    |BE 25-07654321 ",
                          "2A2B2C2D|NL |24|0123    | |    |NL 24-0123     "}));
    // Pigeon requests: the first asks number 00 00, and there is one more request than the three
    // pigeons.
    QStringList requests = receivedWith(emulated, "52");
    QCOMPARE(requests.constFirst(), QString("6C 82 52 02 00 00"));
    QCOMPARE(requests.size(), 4);
    // The read ends with the finish.
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
}

void TestClockTransfer::downloadAnswerNoKeepsPigeons()
{
    QTemporaryDir dir;
    AddFancier(m_db->db(), 5, "12345678", "Jan");
    // A stored pigeon that the clock's list would replace.
    addPigeon(m_db->db(), 5, "99999999", "BE", "20", "0000000001", " ", "");
    Emulator emulated({"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan")},
                                              {pigeon(0, "0A0B0C0D", "1234567")})});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    // Added after the emulator starts. view.fancier stays 0 unless the download calls ShowFancier.
    AddFancier(m_db->db(), 7, "77777777", "Shown Before");
    // Answers "No" to the question whether to replace the stored pigeons.
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    QVERIFY(!readOmnira(view));
    // The question names the fancier with his licence before the translated texts.
    QCOMPARE(ShownMessages(),
             QStringList{"Jan (licence 12345678):\n" + Translate(71) + " ? | " + Translate(72)});
    QCOMPARE(storedPigeons(m_db->db(), 5).size(), 1);
    QCOMPARE(view.fancier, 0); // the window still shows, and writes to, the fancier it showed
    // The question comes before the pigeon list is read: after "No" no pigeon is even requested.
    QVERIFY(receivedWith(emulated, "52").isEmpty());
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
    QCOMPARE(view.shown, 0);

    // Yes replaces them; the list they replaced is kept.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QVERIFY(readOmnira(view));
    // The clock's single pigeon replaces the stored one.
    QCOMPARE(storedPigeons(m_db->db(), 5),
             QStringList{"0A0B0C0D|BE |25|01234567|F|    |BE 25-01234567F"});
    QCOMPARE(view.fancier, 5);
    QCOMPARE(view.statuses.constLast(),
             QString("Read from the clock and stored: 1 fancier, 1 pigeon."));
    // The replaced one-pigeon list is kept in ListHistory, so "Yes" loses nothing.
    const QList<ListHistory::SavedList> kept = ListHistory::Lists(m_db->db(), 5);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.constFirst().pigeons, 1);
}

void TestClockTransfer::downloadEndingEarlyStoresNothing_data()
{
    QTest::addColumn<QStringList>("options");
    // true: Cancel from the status hook at the second pigeon. false: Cancel from a 500 ms timer
    // while the clock stays busy.
    QTest::addColumn<bool>("cancelAtSecondPigeon");
    QTest::newRow("Cancel during the list") << QStringList{} << true;
    // A clock that stays busy: Cancel is still seen while the request is asked again.
    QTest::newRow("Cancel while the clock stays busy")
        << QStringList{"--busy", "100000:52"} << false;
}

void TestClockTransfer::downloadEndingEarlyStoresNothing()
{
    QFETCH(QStringList, options);
    QFETCH(bool, cancelAtSecondPigeon);
    QTemporaryDir dir;
    QJsonArray pigeons;
    // Five pigeons, elcode "0000000i" and band "000000i" for i from 1 to 5.
    for (int i = 1; i <= 5; ++i)
        pigeons << pigeon(0, QString("0000000%1").arg(i), QString("000000%1").arg(i));
    Emulator emulated(
        QStringList{"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan")}, pigeons)} +
        options);
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    // The only fancier in the database. The count of 1 at the end proves the clock's fancier was
    // not added.
    AddFancier(m_db->db(), 7, "77777777", "Shown Before");
    RecordingView view;
    if (cancelAtSecondPigeon) {
        view.onStatus = [this](const QString& text) {
            // Pigeon statuses begin with the pigeon's number, so "2 " marks the second pigeon.
            if (text.startsWith("2 "))
                m_stop = true; // Cancel clicked while the second pigeon shows
        };
    }
    // A Cancel click is seen at once: at most the request under way reaches the clock after it.
    int askedAtCancel = -1;
    if (!cancelAtSecondPigeon) {
        QTimer::singleShot(500, [&] {
            // Taken just before m_stop rises, to bound the requests sent after it.
            askedAtCancel = int(receivedWith(emulated, "52").size());
            m_stop = true;
        });
    }
    QVERIFY(!readOmnira(view));
    if (!cancelAtSecondPigeon) {
        QVERIFY(askedAtCancel > 0);
        // At most the request under way reaches the clock after the Cancel.
        QVERIFY2(receivedWith(emulated, "52").size() <= askedAtCancel + 1,
                 qPrintable(QString("%1 requests after Cancel")
                                .arg(receivedWith(emulated, "52").size() - askedAtCancel)));
    }
    // Nothing of the clock was stored, and the window's fancier is still the selected one.
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    // No pigeon was stored: the clock's list is kept or dropped as a whole.
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons").toInt(), 0);
    // The window was never switched to the clock's fancier.
    QCOMPARE(view.fancier, 0);
    // The finish still goes, and only once.
    QCOMPARE(emulated.received().count("6C 82 56 01 00"), 1);
    QCOMPARE(view.shown, 0);
    QCOMPARE(view.statuses.constLast(), QString("Read Clock ended early: nothing was stored."));
}

void TestClockTransfer::downloadThatCannotBeStoredChangesNothing()
{
    QTemporaryDir dir;
    AddFancier(m_db->db(), 5, "12345678", "Jan");
    addPigeon(m_db->db(), 5, "99999999", "BE", "20", "0000000001", " ", "");
    // Fails the insert of the clock's second pigeon, whose band "0000002" is stored padded to
    // "00000002", partway through the replace.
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
    // Fancier 5's pigeon is still the one inserted, with its raw values: the replace was undone as
    // a whole.
    QCOMPARE(storedPigeons(m_db->db(), 5), QStringList{"99999999|BE|20|0000000001| ||"});
    // No list was kept either, because the copy is undone with the replace.
    QVERIFY(ListHistory::Lists(m_db->db(), 5).isEmpty());
    // The replace question and the failure message.
    QCOMPARE(ShownMessages().size(), 2);
    QVERIFY(ShownMessages().constLast().contains("disk full"));
    QVERIFY(ShownMessages().constLast().contains("the database is unchanged"));
    QCOMPARE(view.shown, 0);
}

void TestClockTransfer::downloadWhileAnotherProgramWrites_data()
{
    // How long the other program holds the database, in milliseconds.
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("stored");
    // 800 ms: released soon enough for the download to wait and then store.
    QTest::newRow("it finishes first: the download waits for it") << 800 << true;
    // 7000 ms: held longer than the download waits, so it gives up and changes nothing.
    QTest::newRow("it holds the database too long: nothing is replaced") << 7000 << false;
}

void TestClockTransfer::downloadWhileAnotherProgramWrites()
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
    // The test goes on only once the other program holds the database.
    QVERIFY2(other.holding(), qPrintable(other.error()));
    RecordingView view;
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace the stored pigeons
    QCOMPARE(readOmnira(view), stored);
    // Waits for the other program to undo its write and let go before the database is checked.
    other.join();
    if (stored) {
        QCOMPARE(storedPigeons(m_db->db(), 5).size(), 2);
        return;
    }
    QCOMPARE(storedPigeons(m_db->db(), 5), QStringList{"99999999|BE|20|0000000001| ||"});
    QVERIFY(ListHistory::Lists(m_db->db(), 5).isEmpty());
    // The message says the database was locked and is unchanged.
    QVERIFY2(ShownMessages().constLast().contains("locked"),
             qPrintable(ShownMessages().join('\n')));
    QVERIFY(ShownMessages().constLast().contains("the database is unchanged"));
}

void TestClockTransfer::downloadOnAFullDisk()
{
    SmallDisk disk(2048);
    // Skipped rather than failed where the small disk cannot be mounted.
    if (!disk.mounted())
        QSKIP("a small disk can only be mounted as root");
    QString error;
    // A club database on the small disk. Conversations store there through m_other.
    Database full =
        ClubSchema::OpenClubDatabase(DatabaseLocation::parse(disk.filePath("PLOMAR.db")), &error);
    QVERIFY2(full.isOpen(), qPrintable(error));
    m_other = &full;
    AddFancier(full, 5, "12345678", "Jan");
    addPigeon(full, 5, "99999999", "BE", "20", "0000000001", " ", "");
    QTemporaryDir dir;
    QJsonArray many;
    // 600 pigeons, enough that storing them needs room the nearly full disk does not have.
    for (int i = 1; i <= 600; ++i)
        many << pigeon(0, QString("%1").arg(i, 8, 16, QChar('0')).toUpper(),
                       QString("%1").arg(i, 7, 10, QChar('0')));
    Emulator emulated({"--memory", memoryFile(dir, {fancierRecord("12345678", "Jan")}, many)});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    for (const int freeKb : {0, 96}) {
        // A disk full before the copy made ahead of the replace, and one that fills during it.
        MessageBoxes::reset();
        // Each round starts from an empty disk before it is filled.
        disk.empty();
        disk.fill(freeKb);
        RecordingView view;
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace the stored pigeons
        QVERIFY(!readOmnira(view));
        QVERIFY2(ShownMessages().constLast().contains("full"),
                 qPrintable(ShownMessages().join('\n')));
        // Neither round changes the stored pigeons.
        QCOMPARE(storedPigeons(full, 5), QStringList{"99999999|BE|20|0000000001| ||"});
        QVERIFY(ListHistory::Lists(full, 5).isEmpty());
        // A failed copy leaves no *.partial file behind in backups.
        QCOMPARE(QDir(disk.filePath("backups")).entryList({"*.partial"}, QDir::Files),
                 QStringList());
    }
    // With room again, the same download stores all 600 pigeons.
    disk.empty();
    RecordingView view;
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QVERIFY(readOmnira(view));
    QCOMPARE(storedPigeons(full, 5).size(), 600);
    // Cleared before `full` is closed and destroyed, so club() does not point at it.
    m_other = nullptr;
    full.close();
}

void TestClockTransfer::downloadFleety_data()
{
    QTest::addColumn<int>("fanciers");
    // With one fancier, the highest fancier number in the clock is 0.
    QTest::newRow("one fancier, highest number 0") << 1;
    QTest::newRow("three fanciers") << 3;
}

void TestClockTransfer::downloadFleety()
{
    QFETCH(int, fanciers);
    QTemporaryDir dir;
    QStringList records;
    QJsonArray pigeons;
    for (int f = 0; f < fanciers; ++f) {
        // Licences 11111111, 22222222, 33333333: each is 8 digits and differs from the others.
        records << fancierRecord(QByteArray::number(11111111 * (f + 1)),
                                 QString("Fancier %1").arg(f));
        // Both %1 take f: f = 0 gives band "0001234500". The colour "GRIS" checks that Fleety
        // reads carry colour.
        pigeons << pigeon(f, QString("A000000%1").arg(f), QString("00012345%1%1").arg(f), " ",
                          "GRIS");
    }
    Emulator emulated(
        {"--clock", "fleety", "--memory", memoryFile(dir, records, pigeons, "Fleety")});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    QVERIFY(readFleety(view));
    // A read sends one select, with its own last byte.
    QCOMPARE(receivedWith(emulated, "FA"), QStringList{"6C 82 FA 01 0A"});
    // One fancier request (51) per fancier.
    QCOMPARE(receivedWith(emulated, "51").size(), fanciers);
    QCOMPARE(receivedWith(emulated, "58").constFirst(),
             QString("6C 82 58 0B 00 00 30 30 30 30 30 30 30 30 00"));
    for (int f = 0; f < fanciers; ++f) {
        const int id = m_db->db()
                           .scalar("SELECT id FROM fanciers WHERE licence = ?",
                                   {QString::number(11111111 * (f + 1))})
                           .toInt();
        QVERIFY(id > 0);
        // The window shows the first fancier read.
        if (f == 0)
            QCOMPARE(view.fancier, id);
        QCOMPARE(storedPigeons(m_db->db(), id),
                 QStringList{
                     QString("A000000%1|BE |25|00012345%1%1| |GRIS|BE 25-00012345%1%1 ").arg(f)});
    }
    // The window is told once, however many fanciers come.
    QCOMPARE(view.shown, 1);
}

void TestClockTransfer::fanciersWithoutALicenceStayApart()
{
    // The clock holds fanciers without a licence as eight "0": each is read into the one
    // fancier of his name without a licence, or becomes a new one, never into another.
    QTemporaryDir dir;
    Database& db = m_db->db();
    // Jan (5) and Piet (6) have a blank licence. Els (7) has a real one.
    QVERIFY(db.exec(
        "INSERT INTO fanciers (id, licence, name, sort, actief) VALUES (5, ' ', 'Jan Zonder', "
        "'JANZONDER', 1), "
        "(6, ' ', 'Piet Zonder', 'PIETZONDER', 1), (7, '77777777', 'Els Met', 'ELSMET', 1)"));
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES (5, 'BE', "
                    "'25', '0000000001', "
                    "'0F0F0F0F'), (6, 'BE', '25', '0000000002', '1F1F1F1F')"));
    // Two fanciers without a licence (eight "0") and one whose licence has a letter.
    const QStringList records = {fancierRecord("00000000", "Jan Zonder"),
                                 fancierRecord("00000000", "Nieuw Zonder"),
                                 fancierRecord("12X45678", "Fout")};
    const QJsonArray pigeons = {pigeon(0, "A0000000", "0001234560"),
                                pigeon(1, "A0000001", "0001234561")};
    {
        // A licence that is none of the rule's: refused before anything is stored.
        Emulator emulated(
            {"--clock", "fleety", "--memory", memoryFile(dir, records, pigeons, "Fleety")});
        // The first emulator is destroyed at the end of this block, before the second opens the
        // same port.
        QVERIFY2(emulated.started(), qPrintable(emulated.error()));
        MessageBoxes::setNextAnswer(MsgAnswer::Yes); // Jan's pigeons are replaced
        RecordingView view;
        // The licence with a letter refuses the whole read.
        QVERIFY(!readFleety(view));
        QVERIFY2(ShownMessages().constLast().contains(
                     "with the licence \"12X45678\": a licence is 8 digits or none"),
                 qPrintable(ShownMessages().join('\n')));
        // The refusal comes before anything is stored: still the three fanciers.
        QCOMPARE(db.scalar("SELECT count(*) FROM fanciers").toInt(), 3);
    }
    MessageBoxes::reset();
    Emulator emulated(
        {"--clock", "fleety", "--memory", memoryFile(dir, records.mid(0, 2), pigeons, "Fleety")});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // Jan's pigeons are replaced
    RecordingView view;
    QVERIFY(readFleety(view));
    // The first message is the replace question for Jan Zonder, whose name matches.
    QVERIFY2(ShownMessages().constFirst().startsWith("Jan Zonder"),
             qPrintable(ShownMessages().join('\n')));
    // Jan's pigeon is replaced by the clock's A0000000.
    QCOMPARE(storedPigeons(db, 5).size(), 1);
    QVERIFY(storedPigeons(db, 5).constFirst().startsWith("A0000000|"));
    QCOMPARE(storedPigeons(db, 6).size(), 1); // Piet keeps his
    QVERIFY(storedPigeons(db, 6).constFirst().startsWith("1F1F1F1F|"));
    // Nieuw Zonder matches no blank-licence fancier and is added as a new one.
    const int fresh =
        db.scalar("SELECT id FROM fanciers WHERE trim(name) = 'Nieuw Zonder'").toInt();
    // A new id, above the three inserted ones.
    QVERIFY(fresh > 7);
    // The new fancier has no licence, like the clock's eight "0".
    QCOMPARE(db.scalar("SELECT licence FROM fanciers WHERE id = ?", {fresh}).toString().trimmed(),
             QString());
    QCOMPARE(storedPigeons(db, fresh).size(), 1);
}

void TestClockTransfer::whatCannotComeBackIsNotSent_data()
{
    QTest::addColumn<QString>("licence");
    QTest::addColumn<QString>("secondChip");
    QTest::addColumn<QString>("said");
    // Seven digits cannot come back as 8 digits.
    QTest::newRow("a licence of seven digits") << "1234567"
                                               << "1A1B1C1D"
                                               << "the licence \"1234567\" is not 8 digits";
    // Same chip as the first pigeon, in small letters.
    QTest::newRow("a chip twice") << "12345678"
                                  << "0a0b0c0d"
                                  << "the El. band 0A0B0C0D is in the list twice";
    QTest::newRow("a chip that is no chip") << "12345678"
                                            << "XYZ12345"
                                            << "the El. band \"XYZ12345\" is not a chip";
}

void TestClockTransfer::whatCannotComeBackIsNotSent()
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
    // The check comes before the fancier record: the upload fails.
    QVERIFY(!upload(settings, view));
    QVERIFY2(ShownMessages().constLast().contains(said), qPrintable(ShownMessages().join('\n')));
    // Not even the status request reaches the clock.
    QVERIFY(emulated.received().isEmpty());
    QCOMPARE(view.statuses.constLast(), QString("Nothing was sent to the clock."));
}

void TestClockTransfer::aOneDigitYearComesBackAsItWent()
{
    // "5" filled with "0" would be the year 50: it goes as "5 " and comes back as "5".
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Jan");
    // A one-digit year, which must not come back as "50".
    addPigeon(db, 1, "0A0B0C0D", "BE", "5", "0001234567", " ", "BLA");
    QTemporaryDir dir;
    Emulator emulated({"--memory", dir.filePath("memory.json")});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    QVERIFY(upload(settings, view));
    QStringList differences;
    // The clock's list matches the stored pigeons, with no differences.
    QVERIFY(checkOmnira(1, view, &differences));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // his pigeons are replaced by the clock's
    QVERIFY(readOmnira(view));
    // Year "5" came back, and there is still one pigeon.
    QCOMPARE(db.scalar("SELECT year FROM pigeons WHERE fancier = 1").toString(), QString("5"));
    QCOMPARE(db.scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 1);
}

void TestClockTransfer::fleetyFancierOutOfRange()
{
    QTemporaryDir dir;
    Emulator emulated(
        {"--clock", "fleety", "--memory",
         memoryFile(dir, {fancierRecord("11111111", "Een")},
                    {pigeon(0, "A0000000", "0001234567"), pigeon(5, "B0000000", "0001234568")},
                    "Fleety")});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    // The read fails, with one message naming the number.
    QVERIFY(!readFleety(view));
    QCOMPARE(ShownMessages().size(), 1);
    QVERIFY(ShownMessages().constFirst().contains("fancier number 5"));
    // The finish still goes.
    QCOMPARE(emulated.received().constLast(), QString("6C 82 56 01 00"));
    // Nothing is stored, neither the valid pigeon nor the fancier.
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons").toInt(), 0);
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), 0);
}

void TestClockTransfer::roundTrip_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<int>("baud"); // 0: as fast as the pseudo-terminal goes
    // 0 leaves PLOMAR_COM1_BAUD unset.
    QTest::newRow("Omnira") << "omnira" << 0;
    QTest::newRow("Fleety") << "fleety" << 0;
    QTest::newRow("Omnira on a 2400-baud line") << "omnira" << 2400;
    QTest::newRow("Fleety on a 9600-baud line") << "fleety" << 9600;
}

void TestClockTransfer::roundTrip()
{
    QFETCH(QString, clock);
    QFETCH(int, baud);
    const bool fleety = clock == "fleety";
    QStringList paced;
    if (baud > 0) {
        // The link runs at this speed, and the emulator paces its replies to it.
        qputenv("PLOMAR_COM1_BAUD", QByteArray::number(baud));
        // and a status text as long as a reply holds, which takes longer on the line than
        // the status wait
        paced = {"--pace", QString::number(baud), "--status-text", QString(120, 'R')};
    }
    // Unsets the line speed however the test ends, even when a QCOMPARE returns early.
    const auto lineSpeed = qScopeGuard([] { qunsetenv("PLOMAR_COM1_BAUD"); });
    Database& db = m_db->db();
    AddFancier(db, 1, "12345678", "Jan Peeters");
    addPigeon(db, 1, "0A0B0C0D", "BE", "24", "0001234567", "F", "BLA");
    addPigeon(db, 1, "1A1B1C1D", "BE", "25", "0001234568", " ", "RODE");
    PigeonGrid before;
    // The list before the upload, compared with the one read back.
    LoadPigeonList(db, 1, before);

    Emulator emulated(QStringList{"--clock", clock} + paced);
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    UploadSettings settings;
    settings.fancierId = 1;
    settings.fleety = fleety;
    QVERIFY(upload(settings, view));

    // Answers the replace question for fancier 1's own pigeons.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes); // replace the stored pigeons
    QVERIFY(fleety ? readFleety(view) : readOmnira(view));
    // The read lands on the same fancier, found by his licence.
    QCOMPARE(view.fancier, 1);
    PigeonGrid after;
    LoadPigeonList(db, 1, after);
    // Same number of rows. Rows from 1 are compared cell by cell.
    QCOMPARE(after.Rows(), before.Rows());
    for (int r = 1; r < before.Rows(); ++r) {
        // The Omnira clock carries no colour: each pigeon keeps the one it had.
        for (int c : {1, 2, 3, 4, 5, 6})
            QCOMPARE(after.cell(r, c), before.cell(r, c));
    }
}

void TestClockTransfer::ansiTextBothWays()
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
    // The name goes as one byte a character: ’ as 92, € as 80 and Œ as 8C.
    QVERIFY2(receivedWith(emulated, "51").value(0).contains(hex(QByteArray("D\x92Hondt \x80\x8C"))),
             qPrintable(receivedWith(emulated, "51").value(0)));
    // Read back under another licence: a new fancier with the clock's name.
    QVERIFY(m_db->db().exec("UPDATE fanciers SET licence = '99999999' WHERE id = 1"));
    // The clock's licence 12345678 no longer matches, so the read adds a new fancier with the
    // clock's name.
    QVERIFY(readOmnira(view));
    QCOMPARE(m_db->db()
                 .scalar("SELECT name FROM fanciers WHERE licence = '12345678'")
                 .toString()
                 .trimmed(),
             name);

    // A character the code page lacks is reported, and nothing goes to the clock.
    const int before = int(emulated.received().size());
    // Ł has no byte in the code page.
    QVERIFY(m_db->db().exec("UPDATE fanciers SET name = ? WHERE id = 1",
                            {QString::fromUtf8("Łukasz")}));
    QVERIFY(!upload(settings, view));
    // One message names the field and the character.
    QCOMPARE(ShownMessages().size(), 1);
    QVERIFY(ShownMessages().constFirst().contains(QString::fromUtf8("Name \"Łukasz\": Ł")));
    // Nothing was sent, not even the status request.
    QCOMPARE(int(emulated.received().size()), before);
    QCOMPARE(view.statuses.constLast(), QString("Nothing was sent to the clock."));
}

void TestClockTransfer::replyWithoutDataIsNoAnswer()
{
    // A clock that answers "done" without the record asked for has not answered.
    QTemporaryDir dir;
    // The first fancier request (51) is answered "done" with no record.
    Emulator emulated(
        {"--empty", "1:51", "--memory",
         memoryFile(dir, {fancierRecord("12345678", "Jan")}, {pigeon(0, "0A0B0C0D", "1234567")})});
    QVERIFY2(emulated.started(), qPrintable(emulated.error()));
    RecordingView view;
    QVERIFY(readOmnira(view));
    // The empty answer made the conversation ask again.
    QCOMPARE(receivedWith(emulated, "51").size(), 2);
    // One fancier stored, with the licence from the second answer.
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
    QCOMPARE(m_db->db().scalar("SELECT licence FROM fanciers").toString(), QString("12345678"));

    // A clock that keeps answering without data is asked a few times a second, not flooded.
    Emulator empty({"--empty", "100000:52", "--memory",
                    memoryFile(dir, {fancierRecord("87654321", "Piet")}, {})});
    QVERIFY2(empty.started(), qPrintable(empty.error()));
    // Cancels the endless read after one second.
    QTimer stop;
    stop.setSingleShot(true);
    connect(&stop, &QTimer::timeout, [this] { m_stop = true; });
    stop.start(1000);
    // A read that never gets its data ends in failure on the Cancel.
    QVERIFY(!readOmnira(view));
    const int asked = int(receivedWith(empty, "52").size());
    // With RetryInterval milliseconds between requests, one second allows at most 1000 /
    // RetryInterval of them, plus 2 for the edges.
    QVERIFY2(asked >= 2 && asked <= 1000 / RetryInterval + 2, qPrintable(QString::number(asked)));
}

QTEST_GUILESS_MAIN(TestClockTransfer)
#include "tst_clocktransfer.moc"
