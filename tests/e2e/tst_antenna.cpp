// Korvane's antenna linking against the emulated clock: the chip read with ESC 3, One and
// Continuous on a real database, and what they refuse.
#include "Emulator.h"
#include "KorvaneDatabase.h"
#include "korvane/AntennaLinking.h"
#include "korvane/KorvaneSchema.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{
// An AntennaView that logs label, row and count calls in order in events and keeps status texts
// apart, so tests can check the sequence in which the linking code drove the screen.
struct Screen : AntennaView {
    QStringList events; // "label on", "label off", "row 2", "count"
    QStringList statuses;
    void ShowAntennaLabel(bool shown) override { events << (shown ? "label on" : "label off"); }
    void ShowPigeonRow(int row) override { events << QStringLiteral("row %1").arg(row); }
    void SetStatus(const QString& text) override { statuses << text; }
    void ShowLinkedCount() override { events << "count"; }
};

// The chips the emulated antenna presents, one a read, in a file beside the test's data.
QStringList chipsArgument(QTemporaryDir& dir, const QStringList& chips)
{
    QFile file(dir.filePath("chips.txt"));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("chips");
    file.write(chips.join('\n').toLatin1() + '\n');
    // Emulator arguments naming the chips file and a chip wait of 50; a test appends its own
    // arguments after these.
    return {"--chips", file.fileName(), "--chip-wait", "50"};
}
} // namespace

class TestAntenna : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void readAntennaBadge_data();
    void readAntennaBadge();
    void oneLinksTheSelectedPigeon();
    void oneRefuses_data();
    void oneRefuses();
    void continuousLinksTheUnlinkedInTableOrder();
    void continuousOverALinkedFancierReadsNothing();
    void continuousAsksAgainForAChipInUse();
    void cancelDuringContinuous();

private:
    int addFancier(const QString& name);
    void addPigeon(int owner, const QString& band, const QString& elbadge);
    QString elbadge(int owner, const QString& band);

    QTemporaryDir m_dir;
    std::unique_ptr<TransferForm> m_form;
    std::unique_ptr<PigeonModel> m_pigeons;
    int m_fancier = 0;
    KorvaneDatabase m_korvane;
};

// Each test gets a new dvb.db: the model and form that use the old database are dropped, the
// connection is closed and the file removed before Start creates it afresh, and a failed start
// stops the run.
void TestAntenna::init()
{
    MessageBoxes::reset();
    m_pigeons.reset();
    m_form.reset();
    m_korvane.Db.close();
    QFile::remove(m_dir.filePath("dvb.db"));
    const Status started = m_korvane.Start(m_dir.filePath("dvb.db"));
    if (!started)
        qFatal("%s", qPrintable(started.message));
    // Texts for the form come from the Korvane database's own Translate, not the shared one.
    m_form = std::make_unique<TransferForm>(m_korvane.Db, TransferNames::Korvane(),
                                            [this](int n) { return m_korvane.Translate(n); });
    m_pigeons = std::make_unique<PigeonModel>(*m_form);
    // Every test starts with one fancier, Karel, whose id the tests use as the owner of their
    // pigeons.
    m_fancier = addFancier("Karel");
}

// Drops in reverse order of creation, so the model goes before the form it was built on, and both
// go before the database closes.
void TestAntenna::cleanup()
{
    m_pigeons.reset();
    m_form.reset();
    m_korvane.Db.close();
}

int TestAntenna::addFancier(const QString& name)
{
    QString error;
    const QVariant id =
        m_korvane.Db.insertReturningId("INSERT INTO liefhebber (naam) VALUES (?)", {name}, &error);
    if (!id.isValid())
        qFatal("fancier: %s", qPrintable(error));
    return id.toInt();
}

void TestAntenna::addPigeon(int owner, const QString& band, const QString& elbadge)
{
    // Pigeons are always land BE, year 26 and sex blank; the El. badge is stored as given, so a
    // blank, empty or lower-case code can be set up.
    if (!m_korvane.Db.exec("INSERT INTO ringen (liefhebber, land, jaar, ring, geslacht, elbadge) "
                           "VALUES (?, 'BE', '26', ?, ' ', ?)",
                           {owner, band, elbadge}))
        qFatal("pigeon");
}

QString TestAntenna::elbadge(int owner, const QString& band)
{
    // Reads the stored badge as text so tests compare exactly, including a single blank.
    return m_korvane.Db
        .scalar("SELECT elbadge FROM ringen WHERE liefhebber = ? AND ring = ?", {owner, band})
        .toString();
}

void TestAntenna::readAntennaBadge_data()
{
    // Each row gives extra emulator arguments, the code expected back, and a piece of the reason
    // text; an empty damaged column means the reason must stay empty.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("damaged"); // how a damaged answer is told from none
    QTest::newRow("a chip") << QStringList{} << "1A2B3C4D"
                            << "";
    // The answer is 12 characters, and only its first eight come back, in capitals: "1a2b3c4d5e00"
    // gives "1A2B3C4D".
    QTest::newRow("a chip in small letters, taken in capitals")
        << QStringList{"--valdar-antenna-text", "1a2b3c4d5e00"} << "1A2B3C4D"
        << "";
    QTest::newRow("a wrong checksum") << QStringList{"--valdar-refuse", "1:3"} << ""
                                      << "wrong checksum";
    QTest::newRow("letters that are no chip")
        << QStringList{"--valdar-antenna-text", "GHIJKLMN5E00"} << ""
        << "\"GHIJKLMN\", which is not a chip";
    // Only seven characters stand before the blanks, so the answer is reported as not a chip.
    QTest::newRow("a chip cut short by blanks")
        << QStringList{"--valdar-antenna-text", "1234567     "} << ""
        << "\"1234567\", which is not a chip";
    // A silent antenna gives an empty code and an empty reason, which is how no answer is told
    // apart from a damaged one.
    QTest::newRow("no answer within the second") << QStringList{"--valdar-silent"} << ""
                                                 << "";
}

void TestAntenna::readAntennaBadge()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, code);
    QFETCH(QString, damaged);
    QTemporaryDir dir;
    Emulator clock(chipsArgument(dir, {"1A2B3C4D5E"}) + arguments);
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    ValdarLink link;
    QString error;
    QVERIFY2(link.Open(1, &error), qPrintable(error));
    Screen screen;
    // Both start with values the call must overwrite, so the checks below prove it set each of
    // them.
    bool hungUp = true;
    QString why = "unset";
    QCOMPARE(ReadAntennaBadge(link, {}, screen, 1000, &hungUp, &why), code);
    QVERIFY(!hungUp);
    QVERIFY2(damaged.isEmpty() ? why.isEmpty() : why.contains(damaged), qPrintable(why));
    // The label shows exactly while the antenna is read.
    QCOMPARE(screen.events, QStringList({"label on", "label off"}));
    // Exactly one read request per call, whatever the answer was.
    QCOMPARE(clock.transcript().filter("VALDAR ESC 3").size(), 1);
}

void TestAntenna::oneLinksTheSelectedPigeon()
{
    addPigeon(m_fancier, "0004321001", " ");
    addPigeon(m_fancier, "0004321002", " ");
    QVERIFY(m_form->LoadFancierList(m_fancier));
    QVERIFY(m_pigeons->Load(m_fancier));
    QTemporaryDir dir;
    Emulator clock(chipsArgument(dir, {"0A0B0C0D0E", "0F0F0F0F0F"}));
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    Screen screen;
    // Model row 1 holds 0004321002 here, so the first chip in the file lands on that pigeon and
    // the other keeps its blank.
    QCOMPARE(LinkOne(*m_form, *m_pigeons, 1, AntennaRequest{}, screen), AntennaEnd::Linked);
    QCOMPARE(elbadge(m_fancier, "0004321002"), QString("0A0B0C0D"));
    QCOMPARE(elbadge(m_fancier, "0004321001"), QString(" "));
    // The model's cell is updated along with the database, and only the first eight characters of
    // the ten-character chip are kept: 0A0B0C0D0E becomes 0A0B0C0D.
    QCOMPARE(m_pigeons->cell(1, PigeonModel::ElBand), QString("0A0B0C0D"));
    // The linked count is shown last, after the linked row is shown.
    QCOMPARE(screen.events.constLast(), QString("count"));
    QCOMPARE(screen.events.filter("row").constLast(), QString("row 1"));
    QCOMPARE(m_form->LinkedCount(), 1);

    // A pigeon with a chip gets another only when the user says so; No reads nothing.
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    QCOMPARE(LinkOne(*m_form, *m_pigeons, 1, AntennaRequest{}, screen), AntennaEnd::NothingRead);
    // Still one read in the transcript: after No the antenna is not asked at all.
    QCOMPARE(clock.transcript().filter("VALDAR ESC 3").size(), 1);
    QCOMPARE(elbadge(m_fancier, "0004321002"), QString("0A0B0C0D"));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    // After Yes the next chip in the file, 0F0F0F0F0F, replaces the old one as 0F0F0F0F.
    QCOMPARE(LinkOne(*m_form, *m_pigeons, 1, AntennaRequest{}, screen), AntennaEnd::Linked);
    QCOMPARE(elbadge(m_fancier, "0004321002"), QString("0F0F0F0F"));
    // Two questions were shown, one for each attempt to re-link the same pigeon.
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QVERIFY(MessageBoxes::shown().constFirst().prompt.startsWith(
        "Pigeon BE-26-0004321002 is linked to chip 0A0B0C0D already."));
}

void TestAntenna::oneRefuses_data()
{
    // Columns are the model row to link (-1 for none), extra emulator arguments, the start of the
    // one message expected, and the AntennaEnd expected, held as int.
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("end");
    const QString inUse = "Chip 1A2B3C4D is linked to another pigeon already";
    QTest::newRow("no pigeon chosen")
        << -1 << QStringList{} << "Choose a pigeon" << int(AntennaEnd::NoPigeon);
    // Row 1 lies past the only pigeon loaded, the row for a new pigeon, so it counts as no pigeon
    // chosen.
    QTest::newRow("the row for a new pigeon")
        << 1 << QStringList{} << "Choose a pigeon" << int(AntennaEnd::NoPigeon);
    QTest::newRow("a wrong checksum") << 0 << QStringList{"--valdar-refuse", "1:3"}
                                      << "The chip was not read well" << int(AntennaEnd::Damaged);
    QTest::newRow("an answer that is no chip")
        << 0 << QStringList{"--valdar-antenna-text", "GHIJKLMN0000"} << "The chip was not read well"
        << int(AntennaEnd::Damaged);
    QTest::newRow("no answer") << 0 << QStringList{"--valdar-silent"} << "No chip was read"
                               << int(AntennaEnd::NothingRead);
    // The file's only chip matches the badge given to Els's pigeon, so linking it here is refused.
    QTest::newRow("another fancier's chip")
        << 0 << QStringList{} << inUse << int(AntennaEnd::InUse);
    // Stored in small letters by an older program: the same chip all the same.
    QTest::newRow("another fancier's chip in small letters")
        << 0 << QStringList{"--valdar-antenna-text", "1a2b3c4d5e00"} << inUse
        << int(AntennaEnd::InUse);
}

void TestAntenna::oneRefuses()
{
    QFETCH(int, row);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(int, end);
    addPigeon(m_fancier, "0004321001", " ");
    const int other = addFancier("Els");
    // The small-letters row stores the other pigeon's badge in lower case, so the in-use check
    // must match it without regard to case.
    addPigeon(other, "0009999999",
              QTest::currentDataTag() == QByteArray("another fancier's chip in small letters")
                  ? "1a2b3c4d"
                  : "1A2B3C4D");
    QVERIFY(m_pigeons->Load(m_fancier));
    QTemporaryDir dir;
    Emulator clock(chipsArgument(dir, {"1A2B3C4D5E"}) + arguments);
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    Screen screen;
    QCOMPARE(int(LinkOne(*m_form, *m_pigeons, row, AntennaRequest{}, screen)), end);
    // Each refusal shows exactly one message.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY2(MessageBoxes::shown().constFirst().prompt.startsWith(message),
             qPrintable(MessageBoxes::shown().constFirst().prompt));
    if (end == int(AntennaEnd::InUse)) // the pigeon that has it is named
        QVERIFY(
            MessageBoxes::shown().constFirst().prompt.endsWith("(pigeon BE-26-0009999999 of Els)"));
    // Nothing stored: his pigeon keeps its blank, the other's keeps its chip.
    QCOMPARE(elbadge(m_fancier, "0004321001"), QString(" "));
    // Upper-cased before comparing so the lower-case badge stored by one row passes as well.
    QCOMPARE(elbadge(other, "0009999999").toUpper(), QString("1A2B3C4D"));
}

void TestAntenna::continuousLinksTheUnlinkedInTableOrder()
{
    // Inserted out of band order: chips landing on rows 0 and 2 show the table follows insertion
    // order, and a blank and an empty badge both count as unlinked.
    addPigeon(m_fancier, "0000000003", " ");
    addPigeon(m_fancier, "0000000001", "AAAAAAAA"); // linked: passed over
    addPigeon(m_fancier, "0000000002", "");
    QVERIFY(m_pigeons->Load(m_fancier));
    QTemporaryDir dir;
    Emulator clock(chipsArgument(dir, {"1111111111", "2222222222", "3333333333"}));
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    Screen screen;
    const ContinuousResult result = LinkContinuously(*m_form, *m_pigeons, AntennaRequest{}, screen);
    QCOMPARE(result.end, AntennaEnd::Done);
    QCOMPARE(result.linked, 2);
    QCOMPARE(elbadge(m_fancier, "0000000003"), QString("11111111"));
    QCOMPARE(elbadge(m_fancier, "0000000001"), QString("AAAAAAAA"));
    QCOMPARE(elbadge(m_fancier, "0000000002"), QString("22222222"));
    // Two reads for the two unlinked pigeons; the third chip in the file is never asked for.
    QCOMPARE(clock.transcript().filter("VALDAR ESC 3").size(), 2);
    QCOMPARE(screen.events.filter("row"), QStringList({"row 0", "row 2"}));
    QCOMPARE(screen.statuses.constLast(),
             QString("2 pigeons linked now; every pigeon of this fancier has a chip."));
}

void TestAntenna::continuousOverALinkedFancierReadsNothing()
{
    addPigeon(m_fancier, "0000000001", "AAAAAAAA");
    addPigeon(m_fancier, "0000000002", "BBBBBBBB");
    QVERIFY(m_pigeons->Load(m_fancier));
    QTemporaryDir dir;
    Emulator clock(chipsArgument(dir, {"1111111111"}));
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    Screen screen;
    const ContinuousResult result = LinkContinuously(*m_form, *m_pigeons, AntennaRequest{}, screen);
    QCOMPARE(result.linked, 0);
    QCOMPARE(result.end, AntennaEnd::Done);
    // With every pigeon linked, no ESC command of any kind is sent and no message is shown.
    QCOMPARE(clock.transcript().filter("VALDAR ESC").size(), 0);
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestAntenna::continuousAsksAgainForAChipInUse()
{
    // The first chip is another pigeon's: said, and the same pigeon is asked for again; a
    // second without a chip is simply asked again.
    const int other = addFancier("Els");
    addPigeon(other, "0009999999", "1A2B3C4D");
    addPigeon(m_fancier, "0000000001", " ");
    QVERIFY(m_pigeons->Load(m_fancier));
    QTemporaryDir dir;
    // After the in-use chip, the read of "none" gives no chip and the third read links 5555555555;
    // 6666666666 is never read.
    Emulator clock(chipsArgument(dir, {"1A2B3C4D5E", "none", "5555555555", "6666666666"}));
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    Screen screen;
    AntennaRequest request;
    // A 300 ms limit keeps the read that finds no chip short.
    request.limitMs = 300;
    const ContinuousResult result = LinkContinuously(*m_form, *m_pigeons, request, screen);
    QCOMPARE(result.linked, 1);
    QCOMPARE(elbadge(m_fancier, "0000000001"), QString("55555555"));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().constFirst().prompt.startsWith(
        "Chip 1A2B3C4D is linked to another pigeon already"));
    QCOMPARE(elbadge(other, "0009999999"), QString("1A2B3C4D"));
    // Three reads: the chip in use, the empty one, and the one that links.
    QCOMPARE(clock.transcript().filter("VALDAR ESC 3").size(), 3);
}

void TestAntenna::cancelDuringContinuous()
{
    addPigeon(m_fancier, "0000000001", " ");
    addPigeon(m_fancier, "0000000002", " ");
    QVERIFY(m_pigeons->Load(m_fancier));
    QTemporaryDir dir;
    Emulator clock(chipsArgument(dir, {"1111111111"})); // one chip, then nobody holds a pigeon
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    bool cancel = false;
    // After the first chip links, the second pigeon waits for a chip that never comes, until this
    // timer sets the flag that cancelled returns.
    QTimer::singleShot(1500, [&cancel] { cancel = true; });
    AntennaRequest request;
    request.cancelled = [&cancel] { return cancel; };
    Screen screen;
    const ContinuousResult result = LinkContinuously(*m_form, *m_pigeons, request, screen);
    QCOMPARE(result.end, AntennaEnd::Cancelled);
    // The first pigeon keeps its link after Cancel; only the second stays blank.
    QCOMPARE(result.linked, 1);
    QCOMPARE(elbadge(m_fancier, "0000000001"), QString("11111111"));
    QCOMPARE(elbadge(m_fancier, "0000000002"), QString(" "));
    QVERIFY(clock.transcript().filter("VALDAR ESC 3").size() >= 2); // it kept asking
    QCOMPARE(screen.events.constLast(), QString("count"));
    QCOMPARE(screen.statuses.constLast(),
             QString("Stopped: 1 pigeon linked now; 1 still without a chip."));
}

QTEST_MAIN(TestAntenna)
#include "tst_antenna.moc"
