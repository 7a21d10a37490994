// The offer at start-up to bring the older program's Access file over: asked first, and a
// file that holds none of the club's tables leaves the new database as it was, with a word.
#include "TestDatabase.h"
#include "platform/MessageBox.h"
#include "shell/AccessImport.h"
#include "shell/ui/ImportOffer.h"

#include <QFile>
#include <QtTest>

class TestImportOffer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void askedFirstAndSaysWhatCameOver_data();
    void askedFirstAndSaysWhatCameOver();
};

void TestImportOffer::askedFirstAndSaysWhatCameOver_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes, a file of another program") << true;
}

void TestImportOffer::askedFirstAndSaysWhatCameOver()
{
    QFETCH(bool, yes);
    const QString file = QStringLiteral(PLOMAR_SAMPLES "/Monitor.mdb");
    if (!QFile::exists(file))
        QSKIP("The Access samples of Debian are not here (scripts/fetch-samples fetches them).");
    TestDatabase t;
    const int texts = t.db().scalar("SELECT count(*) FROM pclanguage").toInt();
    MessageBoxes::setNextAnswer(yes ? MsgAnswer::Yes : MsgAnswer::No);
    QVERIFY(!OfferAccessImport(nullptr, t.db(), file, AccessImport::PlomarTables(), "fanciers",
                               "PLOMAR"));
    QVERIFY(MessageBoxes::shown().constFirst().prompt.contains(
        "Bring its fanciers, pigeons and texts over"));
    QCOMPARE(MessageBoxes::shown().size(), yes ? 2 : 1);
    if (yes)
        QVERIFY(MessageBoxes::shown().constLast().prompt.contains("none of this program's tables"));
    QCOMPARE(t.db().scalar("SELECT count(*) FROM pclanguage").toInt(), texts);
}

QTEST_MAIN(TestImportOffer)
#include "tst_importoffer.moc"
