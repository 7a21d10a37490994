/*
 * Checks the cached lookup of texts by number in the pclanguage table. It covers which of the two
 * columns wins, how blanks and NULLs fall back to a single space, that the first row of a repeated
 * number is used, and that a changed row shows only after InvalidateTranslations. Each test builds
 * its own TestDatabase and invalidates the cache after writing, so texts cached by an earlier test
 * are not served.
 */
#include "TestDatabase.h"
#include "shell/Translate.h"

#include <QtTest>

class TestTranslate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fallbacks_data();
    void fallbacks();
    void firstRowOfANumberCounts();
    void changedTextShowsAfterInvalidation();
    void tagsHoldNumbers();
};

void TestTranslate::fallbacks_data()
{
    QTest::addColumn<QVariant>("defaultText");
    QTest::addColumn<QVariant>("other");
    QTest::addColumn<QString>("expected");
    // A null QVariant of string type, so the inserted column holds NULL rather than an empty
    // string.
    const QVariant null(QMetaType(QMetaType::QString));
    QTest::newRow("other wins") << QVariant("Exit") << QVariant("Verlaten") << "Verlaten";
    QTest::newRow("other null") << QVariant("Exit") << null << "Exit";
    // A non-null column that is only blanks counts as missing, so the default text is used.
    QTest::newRow("other blank") << QVariant("Exit") << QVariant("   ") << "Exit";
    QTest::newRow("trimmed") << QVariant("  Exit  ") << QVariant("") << "Exit";
    QTest::newRow("other trimmed") << QVariant("Exit") << QVariant(" Stop ") << "Stop";
    // With no usable text in either column the result is a single space, the same as for a number
    // with no row.
    QTest::newRow("both empty") << QVariant("") << null << " ";
    QTest::newRow("both null") << null << null << " ";
}

void TestTranslate::fallbacks()
{
    QFETCH(QVariant, defaultText);
    QFETCH(QVariant, other);
    QFETCH(QString, expected);
    TestDatabase t;
    QVERIFY(t.db().exec("DELETE FROM pclanguage"));
    QVERIFY(t.db().exec("INSERT INTO pclanguage (id, \"default\", other) VALUES (?, ?, ?)",
                        {500, defaultText, other}));
    // Translate answers from a cache, so without this the texts read from an earlier test's
    // database could come back instead of row 500.
    InvalidateTranslations();
    QCOMPARE(Translate(500), expected);
    QCOMPARE(Translate(501), QString(" ")); // no such row
}

void TestTranslate::firstRowOfANumberCounts()
{
    TestDatabase t;
    QVERIFY(t.db().exec("DELETE FROM pclanguage"));
    QVERIFY(
        t.db().exec("INSERT INTO pclanguage (id, \"default\") VALUES (3, 'first'), (3, 'second')"));
    InvalidateTranslations();
    // Two rows share number 3, and the first inserted is the one returned.
    QCOMPARE(Translate(3), QString("first"));
}

void TestTranslate::changedTextShowsAfterInvalidation()
{
    TestDatabase t;
    const QString before = Translate(6);
    QVERIFY(t.db().exec("UPDATE pclanguage SET other = ? WHERE id = ?", {"Afsluiten", 6}));
    // The cache keeps the old text until the text window says the table changed.
    QCOMPARE(Translate(6), before);
    InvalidateTranslations();
    QCOMPARE(Translate(6), QString("Afsluiten"));
}

void TestTranslate::tagsHoldNumbers()
{
    TestDatabase t;
    // A tag given as text and one given as an integer both resolve to the same number.
    QCOMPARE(TranslateTag(QVariant("6")), Translate(6));
    QCOMPARE(TranslateTag(QVariant(6)), Translate(6));
    QCOMPARE(TranslateTag(QVariant()), QString(" ")); // number 0 has no text
}

QTEST_GUILESS_MAIN(TestTranslate)
#include "tst_translate.moc"
