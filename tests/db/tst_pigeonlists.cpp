// Every way a list of pigeons comes into the club database, each with the same values: a
// chip that is no chip, a chip another fancier has (stored in small letters), a free chip
// typed in small letters, and one band written two ways. Each way takes the same rule: the
// list is refused whole with the pigeon named, or stored as the rule keeps it. (The clocks'
// ways are tried against the emulator in tests/e2e.)
#include "Fixtures.h"
#include "TestDatabase.h"
#include "linking/ListExchange.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "platform/MessageBox.h"
#include "shell/ListHistory.h"
#include "shell/PigeonLists.h"
#include "shell/Translate.h"
#include "transfer/TransferForm.h"
#include "transfer/TransferModels.h"
#include "transfer/TransferNames.h"

#include <QSqlQuery>
#include <QtTest>
#include <functional>

namespace
{

struct Row {
    QString band, chip;
};

// How a way in ended: stored, or refused with its words.
struct Outcome {
    bool stored = false;
    QString said;
};

using Way = std::function<Outcome(Database&, int fancier, const QList<Row>&)>;

QStringList storedList(Database& db, int fancier)
{
    QSqlQuery q;
    db.select(q, "SELECT band, elcode FROM pigeons WHERE fancier = ? ORDER BY band", {fancier});
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + "|" + q.value(1).toString().trimmed();
    return rows;
}

Outcome linkingSave(Database& db, int fancier, const QList<Row>& rows)
{
    PigeonGrid grid;
    grid.SetRows(int(rows.size()) + 1);
    for (int r = 1; r <= rows.size(); ++r) {
        grid.setCell(r, PigeonGrid::Country, "BE");
        grid.setCell(r, PigeonGrid::Year, "26");
        grid.setCell(r, PigeonGrid::Band, rows.at(r - 1).band);
        grid.setCell(r, PigeonGrid::ElBand, rows.at(r - 1).chip);
    }
    const Status saved = UpdateDatabase(db, fancier, grid, SaveRule::KeepUnlinked);
    return {saved.ok, saved.message};
}

Outcome listImport(Database& db, int fancier, const QList<Row>& rows)
{
    QByteArray file = "Country;Year;Band;El. band\n";
    for (const Row& r : rows)
        file += "BE;26;" + r.band.toUtf8() + ";" + r.chip.toUtf8() + "\n";
    const auto checked = ListExchange::CheckPigeonList(db, fancier, file);
    if (!checked.refused.isEmpty())
        return {false, checked.refused.join('\n')};
    const Status stored = ListExchange::ReplacePigeonList(db, fancier, checked.rows);
    return {stored.ok, stored.message};
}

Outcome keptListPutBack(Database& db, int fancier, const QList<Row>& rows)
{
    for (const Row& r : rows) {
        if (!db.exec("INSERT INTO listhistory (generation, saved, fancier, country, year, band, "
                     "sex, elcode) "
                     "VALUES (1, '2026-01-01 10:00:00', ?, 'BE', '26', ?, ' ', ?)",
                     {fancier, r.band, r.chip}))
            qFatal("kept list");
    }
    const Status restored = ListHistory::Restore(db, fancier, 1);
    return {restored.ok, restored.message};
}

Outcome transferGrid(Database& db, int fancier, const QList<Row>& rows)
{
    TransferForm form(db, TransferNames::Plomar(), [](int n) { return Translate(n); });
    if (!form.LoadFancierList(fancier))
        qFatal("fanciers");
    PigeonModel grid(form);
    grid.Load(fancier);
    QString said;
    QObject::connect(&grid, &PigeonModel::refused,
                     [&said](const QString& why) { said += why + '\n'; });
    bool all = true;
    for (const Row& r : rows) {
        const int row = grid.rowCount() - 1;
        form.EntryCountry = "BE";
        form.EntryYear = "26";
        form.EntryBand = "0000000000";
        all = grid.setData(grid.index(row, PigeonModel::Band), r.band) && all;
        if (grid.pigeons() > row && !r.chip.isEmpty())
            all = grid.setData(grid.index(row, PigeonModel::ElBand), r.chip) && all;
    }
    return {all, said};
}

} // namespace

class TestPigeonLists : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyWayTakesTheSameRule_data();
    void everyWayTakesTheSameRule();
};

void TestPigeonLists::everyWayTakesTheSameRule_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("band");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("band2"); // a second pigeon, when there is one
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("said"); // empty: stored without a word
    const QStringList before = {"0000000009|0A0A0A0A"};
    const QStringList linked = {"0000000001|1A2B3C4D", "0000000009|0A0A0A0A"};
    // The lists that replace his list whole: refused whole, or stored as the rule keeps it.
    for (const char* way : {"linking window", "list import", "kept list put back"}) {
        const QString w = way;
        QTest::newRow(qPrintable(w + ": no chip")) << w << "0000000001"
                                                   << "XYZ12345"
                                                   << "" << before << "is not a chip";
        QTest::newRow(qPrintable(w + ": another's chip in small letters"))
            << w << "0000000001"
            << "abcdef01"
            << "" << before << "of Berta";
        QTest::newRow(qPrintable(w + ": a free chip in small letters")) << w << "0000000001"
                                                                        << " 1a2b3c4d "
                                                                        << "" << linked << "";
        // The linking window keeps ten-digit bands only: a band of seven never reaches it.
        if (w != "linking window")
            QTest::newRow(qPrintable(w + ": one band written two ways"))
                << w << "0007777771"
                << ""
                << "7777771" << before << "in the list twice";
    }
    // The transfer grid stores pigeon by pigeon: the band is stored, the chip refused.
    const QString g = "transfer grid";
    const QStringList unlinked = {"0000000001|", "0000000009|0A0A0A0A"};
    QTest::newRow("transfer grid: no chip") << g << "0000000001"
                                            << "XYZ12345"
                                            << "" << unlinked << "is not a chip";
    QTest::newRow("transfer grid: another's chip in small letters") << g << "0000000001"
                                                                    << "abcdef01"
                                                                    << "" << unlinked << "of Berta";
    QTest::newRow("transfer grid: a free chip in small letters") << g << "0000000001"
                                                                 << " 1a2b3c4d "
                                                                 << "" << linked << "";
    QTest::newRow("transfer grid: one band written two ways")
        << g << "0007777771"
        << ""
        << "7777771" << QStringList{"0000000009|0A0A0A0A", "0007777771|"} << "already on row";
}

void TestPigeonLists::everyWayTakesTheSameRule()
{
    QFETCH(QString, way);
    QFETCH(QString, band);
    QFETCH(QString, chip);
    QFETCH(QString, band2);
    QFETCH(QStringList, stored);
    QFETCH(QString, said);
    TestDatabase t;
    Database& db = t.db();
    MessageBoxes::reset();
    AddFancier(db, 1, "11111111", "Anton");
    AddFancier(db, 2, "22222222", "Berta");
    QVERIFY(db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, elcode) VALUES "
                    "(1, 'BE', '26', '0000000009', ' ', '0A0A0A0A'), (2, 'BE', '26', '0000000077', "
                    "' ', 'ABCDEF01')"));
    const QMap<QString, Way> ways = {{"linking window", linkingSave},
                                     {"list import", listImport},
                                     {"kept list put back", keptListPutBack},
                                     {"transfer grid", transferGrid}};
    QList<Row> rows{{band, chip}};
    if (!band2.isEmpty())
        rows << Row{band2, QString()};
    // The lists that replace one keep the pigeon he had.
    if (way != "transfer grid")
        rows.prepend(Row{"0000000009", "0A0A0A0A"});
    const Outcome outcome = ways.value(way)(db, 1, rows);
    QCOMPARE(outcome.stored, said.isEmpty());
    if (!said.isEmpty())
        QVERIFY2(outcome.said.contains(said), qPrintable(outcome.said));
    QCOMPARE(storedList(db, 1), stored);
    QCOMPARE(storedList(db, 2), QStringList{"0000000077|ABCDEF01"}); // Berta's never changes
}

QTEST_GUILESS_MAIN(TestPigeonLists)
#include "tst_pigeonlists.moc"
