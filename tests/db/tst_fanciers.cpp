/*
 * Tests fancier records against a fresh test database for each case. Saving trims text and stores
 * a single space for each empty field; a save that fails, or that repeats a licence, leaves the
 * stored rows as they were. Name-key and search-window queries take the typed text literally,
 * including %, _ and quotes, and match letters beyond ASCII regardless of case. FancierList holds
 * only active fanciers in name order and moves through them. Rows are added through AddFancier,
 * and results are checked with direct SQL or with the records functions.
 */
#include "Fixtures.h"
#include "TestDatabase.h"
#include "platform/MessageBox.h"
#include "records/Fanciers.h"
#include "shell/Translate.h"

#include <QtTest>

namespace
{
// Reads the query to its end and collects the first column as text, in the order the query returns
// rows.
QStringList ids(QSqlQuery q)
{
    QStringList found;
    while (q.next())
        found << q.value(0).toString();
    return found;
}
} // namespace

class TestFanciers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newFancierIsStoredCleanly();
    void failingSaveChangesNothing();
    void duplicateLicence();
    void nameKeySearch_data();
    void nameKeySearch();
    void searchWindowQueries_data();
    void searchWindowQueries();
    void listOrderAndMoves();
};

void TestFanciers::newFancierIsStoredCleanly()
{
    TestDatabase t;
    FancierRecord r;
    r.licence = "12345678";
    // Outer spaces are trimmed and the tab is removed, giving "van den BergJan"; the sort key is
    // that name in capitals without spaces, "VANDENBERGJAN".
    r.name = "  van den Berg\tJan ";
    // The trailing newline is dropped from the stored address.
    r.adress = "Dorp 2\n";
    r.city = "Müllheim";
    const int id = SaveFancier(t.db(), r);
    QVERIFY(id > 0);
    QSqlQuery q;
    QVERIFY(t.db().select(q,
                          "SELECT name, sort, adress, zip, district, email, actief, city "
                          "FROM fanciers WHERE id = ?",
                          {id}));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("van den BergJan"));
    QCOMPARE(q.value(1).toString(), QString("VANDENBERGJAN"));
    QCOMPARE(q.value(2).toString(), QString("Dorp 2"));
    QCOMPARE(q.value(3).toString(), QString(" ")); // empty fields hold one space
    QCOMPARE(q.value(4).toString(), QString(" "));
    QCOMPARE(q.value(5).toString(), QString(" "));
    // A new record is stored as active when nothing sets otherwise.
    QVERIFY(q.value(6).toBool());
    QCOMPARE(q.value(7).toString(), QString("Müllheim"));

    // Read back, the spaces are empty boxes again.
    const auto back = LoadFancier(t.db(), id);
    QVERIFY(back);
    QCOMPARE(back->zip, QString());
    QCOMPARE(back->licence, QString("12345678"));
}

void TestFanciers::failingSaveChangesNothing()
{
    TestDatabase t;
    AddFancier(t.db(), 4, "11111111", "Peeters");
    // The trigger aborts every update with its message, so a save has to fail; SaveFancier then
    // returns 0 and passes the message out.
    QVERIFY(t.db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON fanciers "
                        "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"));
    FancierRecord r = *LoadFancier(t.db(), 4);
    r.name = "Janssens";
    QString error;
    QCOMPARE(SaveFancier(t.db(), r, &error), 0);
    QVERIFY2(error.contains("disk is full"), qPrintable(error));
    QCOMPARE(LoadFancier(t.db(), 4)->name, QString("Peeters"));

    // A second trigger makes inserts fail too: a new record is not stored, and the count stays at
    // 1.
    QVERIFY(t.db().exec("CREATE TRIGGER refuseNew BEFORE INSERT ON fanciers "
                        "BEGIN SELECT RAISE(ABORT, 'no room'); END"));
    FancierRecord fresh;
    fresh.licence = "22222222";
    QCOMPARE(SaveFancier(t.db(), fresh, &error), 0);
    QCOMPARE(t.db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
}

void TestFanciers::duplicateLicence()
{
    TestDatabase t;
    AddFancier(t.db(), 1, "12345678", "De Smet", true, "Brugge");
    // CheckDuplikaatLicence is true when the licence is unused or belongs to the given id: here
    // true for id 1, false for ids 0 and 2, and true for an unused licence.
    QVERIFY(CheckDuplikaatLicence(t.db(), "12345678", 1));
    QVERIFY(!CheckDuplikaatLicence(t.db(), "12345678", 0));
    QVERIFY(!CheckDuplikaatLicence(t.db(), "12345678", 2));
    QVERIFY(CheckDuplikaatLicence(t.db(), "87654321", 0));
    // A used licence yields Translate(22) with " !", then the licence, the name and the address
    // line; an unknown licence yields Translate(17) alone.
    QCOMPARE(OwnerPanelText(t.db(), "12345678"),
             Translate(22) + " !\n12345678\nDe Smet\nKerkstraat 1 9000 Brugge");
    QCOMPARE(OwnerPanelText(t.db(), "99999999"), Translate(17));

    FancierRecord other;
    other.licence = "12345678";
    // A second record with the same licence is refused with 0, and the count stays at 1.
    QCOMPARE(SaveFancier(t.db(), other), 0);
    QCOMPARE(t.db().scalar("SELECT count(*) FROM fanciers").toInt(), 1);
}

void TestFanciers::nameKeySearch_data()
{
    QTest::addColumn<QString>("typed");
    // The id that the search lands on, or 0 when nothing matches.
    QTest::addColumn<int>("expected");
    QTest::newRow("prefix") << "VANDEN" << 1;
    QTest::newRow("small letters") << "vanden" << 1;
    QTest::newRow("capitals beyond ASCII") << "müll" << 2;
    QTest::newRow("apostrophe") << "O'BR" << 3;
    QTest::newRow("percent is plain") << "%" << 4;
    QTest::newRow("underscore is plain") << "A_B" << 5;
    // The underscore is taken as a literal character, so "X_" does not match the name beginning
    // "XY".
    QTest::newRow("underscore matches nothing else") << "X_" << 0;
    QTest::newRow("backslash") << "C\\D" << 6;
    QTest::newRow("star is plain") << "*" << 0;
    QTest::newRow("nobody") << "ZZZ" << 0;
}

void TestFanciers::nameKeySearch()
{
    QFETCH(QString, typed);
    QFETCH(int, expected);
    TestDatabase t;
    AddFancier(t.db(), 1, "1", "van den Berg");
    AddFancier(t.db(), 2, "2", "Müller");
    AddFancier(t.db(), 3, "3", "O'Brien");
    AddFancier(t.db(), 4, "4", "%Procent");
    AddFancier(t.db(), 5, "5", "A_B");
    AddFancier(t.db(), 6, "6", "C\\D");
    AddFancier(t.db(), 7, "7", "XY");
    QCOMPARE(SearchByNameKey(t.db(), typed), expected);
    // When nothing matches, exactly one message box is shown, naming the typed text, with the
    // title Fancier-data and one beep; when something matches, no box is shown.
    if (expected == 0) {
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().constFirst().prompt,
                 Translate(25) + " '" + typed + "' " + Translate(26) + " !");
        QCOMPARE(MessageBoxes::shown().constFirst().title, QString("Fancier-data"));
        QCOMPARE(MessageBoxes::beeps(), 1);
    } else {
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
}

void TestFanciers::searchWindowQueries_data()
{
    // Mode 0 searches by licence prefix, 1 by name prefix and 2 by fancier number; expected lists
    // the ids in the order returned.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // "12" matches ids 1 and 3, listed by name key, so id 3 comes before id 1.
    QTest::newRow("licence prefix, name-key order") << 0 << "12" << QStringList{"3", "1"};
    // An empty licence lists every fancier, including inactive id 4, by name key; the name
    // starting with Ö sorts last.
    QTest::newRow("licence, everything") << 0 << "" << QStringList{"3", "4", "1", "2", "15", "16"};
    // % is a literal character, and no licence contains it.
    QTest::newRow("licence with wildcard") << 0 << "1%" << QStringList{};
    QTest::newRow("name prefix") << 1 << "jan" << QStringList{"1"};
    QTest::newRow("name with quote") << 1 << "d'h" << QStringList{"4"};
    QTest::newRow("name underscore") << 1 << "_" << QStringList{};
    QTest::newRow("name, small letters beyond ASCII") << 1 << "öd" << QStringList{"16"};
    QTest::newRow("name, capitals beyond ASCII") << 1 << "ÖDÖN" << QStringList{"16"};
    // The match ignores case but not accents, so "od" does not find the name starting with Ö.
    QTest::newRow("name, other letters differ") << 1 << "od" << QStringList{};
    QTest::newRow("number") << 2 << "15" << QStringList{"15"};
    QTest::newRow("number not there") << 2 << "9" << QStringList{};
    // An empty number, or text that is not a number, finds nothing.
    QTest::newRow("number empty") << 2 << "" << QStringList{};
    QTest::newRow("number not a number") << 2 << "x" << QStringList{};
}

void TestFanciers::searchWindowQueries()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    TestDatabase t;
    AddFancier(t.db(), 1, "12000001", "Jansen");
    AddFancier(t.db(), 2, "13000001", "Peeters");
    AddFancier(t.db(), 3, "12999999", "Aerts");
    AddFancier(t.db(), 4, "14000000", "d'Hondt", false);
    AddFancier(t.db(), 15, "15000000", "Wouters");
    AddFancier(t.db(), 16, "16000000", "Ödön");
    QCOMPARE(ids(SearchFanciers(t.db(), mode, text)), expected);
}

void TestFanciers::listOrderAndMoves()
{
    TestDatabase t;
    FancierList empty(t.db());
    // Open on an empty list leaves no current record, and neither move succeeds.
    empty.Open(3);
    QVERIFY(empty.isEmpty());
    QVERIFY(!empty.current());
    QVERIFY(!empty.MoveNext());
    QVERIFY(!empty.MovePrevious());

    AddFancier(t.db(), 1, "1", "Wouters");
    AddFancier(t.db(), 2, "2", "Aerts");
    AddFancier(t.db(), 3, "3", "Maes");
    AddFancier(t.db(), 4, "4", "Claes", false); // not active: not listed
    FancierList list(t.db());
    list.Open(3);
    // Inactive id 4 is left out, which leaves three names in name order.
    QCOMPARE(list.count(), 3);
    // Open(3) sets the current record to fancier id 3.
    QCOMPARE(list.current()->name, QString("Maes"));
    QVERIFY(list.MoveNext());
    QCOMPARE(list.current()->name, QString("Wouters"));
    // At the last entry MoveNext returns false and the current record does not change.
    QVERIFY(!list.MoveNext());
    QCOMPARE(list.current()->name, QString("Wouters"));
    // An id that is not in the list falls back to the first entry, where MovePrevious returns
    // false.
    list.Open(4); // inactive: the first one
    QCOMPARE(list.current()->name, QString("Aerts"));
    QVERIFY(!list.MovePrevious());
    QCOMPARE(list.current()->name, QString("Aerts"));
}

QTEST_GUILESS_MAIN(TestFanciers)
#include "tst_fanciers.moc"
