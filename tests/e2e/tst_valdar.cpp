// "From PC To Clock" with the Valdar clock's own dialogue, against the emulator: the
// records it stored, byte for byte, a refused record sent again, and Cancel.
#include "Emulator.h"
#include "Fixtures.h"
#include "MessageBox.h"
#include "TestDatabase.h"
#include "Translate.h"
#include "ValdarRecords.h"
#include "ValdarTransfer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

namespace {
struct Lines : TransferView {
    QStringList statuses;
    int progress = -1;
    void SetStatus(const QString& text) override { statuses << text; }
    void SetProgress(int percent) override { progress = percent; }
};

QJsonObject stored(QTemporaryDir& dir)
{
    QFile file(dir.filePath("memory.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value("valdar").toObject();
}

QStringList texts(const QJsonValue& array)
{
    QStringList all;
    for (const QJsonValue& v : array.toArray())
        all << v.toString();
    return all;
}
} // namespace

class TestValdar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void fancierPigeonsAndBadges();
    void combineWithMemberMarks();
    void refusedRecordGoesAgain_data();
    void refusedRecordGoesAgain();
    void cancelInAWait();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TransferForm> m_form;
};

void TestValdar::init()
{
    m_form.reset();
    m_db.reset();
    m_db = std::make_unique<TestDatabase>();
    m_form = std::make_unique<TransferForm>(m_db->db(), TransferNames::Plomar(), [](int n) { return Translate(n); });
}

void TestValdar::fancierPigeonsAndBadges()
{
    Database& db = m_db->db();
    AddFancier(db, 1, "12345", "Jan Peeters-Vandamme Senior"); // 27 characters: cut to 20
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                    "(1, 'BE', '25', '0001234567', 'F', '0A0B0C0D'), (1, NULL, NULL, NULL, ' ', NULL)"));
    QVERIFY(db.exec("UPDATE badges SET badge = id * 11"));
    QVERIFY(db.exec("INSERT INTO badges (id, badge) VALUES (6, '66')")); // six: five are sent
    QTemporaryDir dir;
    Emulator clock({"--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    Lines view;
    SendRequest request;
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Done);
    QCOMPARE(view.progress, 100);
    QVERIFY(MessageBoxes::shown().isEmpty());
    const QJsonObject v = stored(dir);
    QCOMPARE(v.value("fancier").toString(), QString("123450000000Jan Peeters-Vandamme"));
    // Sorted by country, year, band: the pigeon without any comes first.
    QCOMPARE(texts(v.value("pigeons")), QStringList({"XX0000000000000 ", "BE0000251234567F0A0B0C0D"}));
    QCOMPARE(texts(v.value("badges")), QStringList({"11", "22", "33", "44", "55"}));
    QCOMPARE(clock.transcript().filter("VALDAR ESC").size(), 3); // fancier, pigeons, badges
}

void TestValdar::combineWithMemberMarks()
{
    Database& db = m_db->db();
    for (int id = 1; id <= 3; ++id)
        AddFancier(db, id, QString("1111111%1").arg(id), QString("Member %1").arg(id));
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                    "(3, 'BE', '25', '0000000003', ' ', '33333333'), (1, 'BE', '25', '0000000001', ' ', '11111111')"));
    QVERIFY(m_form->LoadFancierList(1));
    QVERIFY(m_form->AddCombine("De Vliegers"));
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
    QCOMPARE(v.value("names").toString(), QString("Member 1            Member 2            Member 3            "));
    QCOMPARE(texts(v.value("pigeons")),
             QStringList({"BE1000250000001 11111111", "BE3000250000003 33333333"})); // the third member's mark

    // A combine that cannot be found: the current fancier's pigeons with mark 0, the
    // header and an empty names block all the same.
    request.combineId = 99;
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
    QTest::newRow("a pigeon record refused once goes again") << "1:5" << int(TransferEnd::Done) << 0;
    QTest::newRow("a badge record refused twice goes again") << "2:8" << int(TransferEnd::Done) << 0;
    QTest::newRow("the fancier record refused ends it, with text 84") << "1:1" << int(TransferEnd::Refused) << 1;
    QTest::newRow("the badge count refused ends it, without a word") << "1:88" << int(TransferEnd::Refused) << 0;
}

void TestValdar::refusedRecordGoesAgain()
{
    QFETCH(QString, kind);
    QFETCH(int, end);
    QFETCH(int, messages);
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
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
    if (end == int(TransferEnd::Done)) {
        QCOMPARE(texts(stored(dir).value("pigeons")), QStringList{"BE0000251234567F0A0B0C0D"});
        QCOMPARE(texts(stored(dir).value("badges")).size(), 5);
    }
    QVERIFY(!clock.transcript().filter("VALDAR REFUSED").isEmpty());
}

void TestValdar::cancelInAWait()
{
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    Emulator clock({"--valdar-silent"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    QVERIFY(m_form->LoadFancierList(1));
    bool cancel = false;
    QTimer::singleShot(300, [&cancel] { cancel = true; });
    SendRequest request;
    request.cancelled = [&cancel] { return cancel; };
    Lines view;
    QCOMPARE(SendToClock(*m_form, request, view), TransferEnd::Cancelled);
    QVERIFY(MessageBoxes::shown().isEmpty());
    QCOMPARE(view.statuses.constLast(), QString("Stopped: the clock keeps what it acknowledged."));
    QCOMPARE(clock.transcript().filter("VALDAR ESC 1").size(), 1); // nothing after the unanswered command
}

QTEST_MAIN(TestValdar)
#include "tst_valdar.moc"
