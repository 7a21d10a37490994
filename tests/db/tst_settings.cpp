/*
 * Checks ReadSettings and SaveSettings on the one-row settings table: defaults when the table is
 * empty, a save read back, NULL columns, and com and protocol values that the reader clamps. Each
 * test uses a fresh TestDatabase and reads the fields of the SettingsRow that ReadSettings
 * returns.
 */
#include "TestDatabase.h"
#include "shell/Settings.h"

#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyTableGivesDefaults();
    void roundTrip();
    void nullConverterIsFalse();
    void outOfRangeChoicesClamp_data();
    void outOfRangeChoicesClamp();
};

void TestSettings::emptyTableGivesDefaults()
{
    TestDatabase t;
    const SettingsRow row = ReadSettings(t.db());
    // With no row, exists is false, com and protocol read 0, and clubId reads as a single space
    // rather than empty.
    QCOMPARE(row.com, 0);
    QCOMPARE(row.protocol, 0);
    QCOMPARE(row.clubAntenna, false);
    QVERIFY(!row.exists);
    QCOMPARE(row.clubId, QString(" "));
}

void TestSettings::roundTrip()
{
    TestDatabase t;
    SettingsRow row;
    row.com = 2;
    row.protocol = 2;
    // clubId is saved with spaces around it and read back trimmed, while an empty club is stored,
    // and read, as one space.
    row.clubId = "  B123 ";
    row.club = "";
    row.clubAntenna = true;
    QVERIFY(SaveSettings(t.db(), row));
    QCOMPARE(t.db().scalar("SELECT count(*) FROM settings").toInt(), 1);
    QCOMPARE(t.db().scalar("SELECT club FROM settings").toString(), QString(" "));

    const SettingsRow back = ReadSettings(t.db());
    QVERIFY(back.exists);
    QCOMPARE(back.com, 2);
    QCOMPARE(back.protocol, 2);
    QCOMPARE(back.clubId, QString("B123"));
    QCOMPARE(back.club, QString(" "));
    QCOMPARE(back.clubAntenna, true);

    // A second save updates the one row.
    row.com = 1;
    row.clubAntenna = false;
    QVERIFY(SaveSettings(t.db(), row));
    QCOMPARE(t.db().scalar("SELECT count(*) FROM settings").toInt(), 1);
    const SettingsRow again = ReadSettings(t.db());
    QCOMPARE(again.com, 1);
    // protocol was not changed in row, so it still reads 2 after the update.
    QCOMPARE(again.protocol, 2);
    QCOMPARE(again.clubAntenna, false);
}

void TestSettings::nullConverterIsFalse()
{
    TestDatabase t;
    QVERIFY(t.db().exec("INSERT INTO settings (com, protocol, clubid, club, converter) "
                        "VALUES (1, 3, NULL, NULL, NULL)"));
    // A NULL converter reads as false and a NULL club as one space, while the protocol value 3
    // reads back as stored.
    QCOMPARE(ReadSettings(t.db()).clubAntenna, false);
    QCOMPARE(ReadSettings(t.db()).protocol, 3);
    QCOMPARE(ReadSettings(t.db()).club, QString(" "));
}

void TestSettings::outOfRangeChoicesClamp_data()
{
    QTest::addColumn<QVariant>("com");
    QTest::addColumn<QVariant>("protocol");
    QTest::addColumn<int>("expectedCom");
    QTest::addColumn<int>("expectedProtocol");
    // Out-of-range values fall back to 0, not to the nearest allowed value: com 7 and protocol 4
    // both read 0, and com -1 reads 0.
    QTest::newRow("too high") << QVariant(7) << QVariant(4) << 0 << 0;
    QTest::newRow("negative") << QVariant(-1) << QVariant(2) << 0 << 2;
    // Fractions are rounded: 1.6 reads as 2, and 2.5 also reads as 2, so a halfway value is not
    // rounded up.
    QTest::newRow("fraction rounds") << QVariant(1.6) << QVariant(2.5) << 2 << 2;
    // A null int QVariant is bound as NULL, and a NULL com reads as 0.
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::Int)) << QVariant(3) << 0 << 3;
}

void TestSettings::outOfRangeChoicesClamp()
{
    QFETCH(QVariant, com);
    QFETCH(QVariant, protocol);
    QFETCH(int, expectedCom);
    QFETCH(int, expectedProtocol);
    TestDatabase t;
    QVERIFY(t.db().exec("INSERT INTO settings (com, protocol) VALUES (?, ?)", {com, protocol}));
    const SettingsRow row = ReadSettings(t.db());
    QCOMPARE(row.com, expectedCom);
    QCOMPARE(row.protocol, expectedProtocol);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
