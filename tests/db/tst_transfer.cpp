// The transfer window's logic on both programs' databases: PLOMAR's English names and
// Korvane's Dutch ones, run through the same cases.
#include "ClubSchema.h"
#include "General.h"
#include "KorvaneSchema.h"
#include "MessageBox.h"
#include "TestDatabase.h"
#include "TransferForm.h"
#include "TransferModels.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

namespace
{

// The screen texts as numbers, but for the sex marks, so a test sees which text was used.
QString text(int n)
{
    if (n == 68)
        return QStringLiteral("F");
    if (n == 30)
        return QStringLiteral("Pop");
    return QStringLiteral("T%1").arg(n);
}

// A database of either program with a form on it.
struct Fixture {
    std::unique_ptr<TestDatabase> plomar;
    QTemporaryDir dir;
    Database korvane;
    std::unique_ptr<TransferForm> form;

    explicit Fixture(bool isKorvane, bool postgres = false)
    {
        MessageBoxes::reset();
        if (postgres) {
            openPostgres(isKorvane);
            return;
        }
        if (!isKorvane) {
            plomar = std::make_unique<TestDatabase>();
            form = std::make_unique<TransferForm>(plomar->db(), TransferNames::Plomar(), text);
            return;
        }
        QString error;
        korvane = Database::open(DatabaseLocation::parse(dir.filePath("dvb.db")), &error);
        if (!korvane.isOpen() || !KorvaneSchema::CreateTables(korvane))
            qFatal("korvane database: %s", qPrintable(error));
        form = std::make_unique<TransferForm>(korvane, TransferNames::Korvane(), text);
    }
    ~Fixture() { korvane.close(); }

    // A database of its own on the test server (the other database tests use theirs),
    // emptied first.
    void openPostgres(bool isKorvane)
    {
        QString error;
        korvane = Database::open(EmptyPostgresDatabase(QStringLiteral("transfer")), &error);
        if (!korvane.isOpen())
            qFatal("postgres: %s", qPrintable(error));
        if (isKorvane) {
            if (!KorvaneSchema::CreateTables(korvane))
                qFatal("korvane tables");
        } else if (!ClubSchema::CreateMissingTables(korvane) ||
                   !ClubSchema::CreateCombineAndBadges(korvane) ||
                   !ClubSchema::TopUpBadges(korvane)) {
            qFatal("club tables");
        }
        form = std::make_unique<TransferForm>(
            korvane, isKorvane ? TransferNames::Korvane() : TransferNames::Plomar(), text);
    }

    Database& db() { return form->db(); }
    const TransferNames& n() { return form->names(); }

    int addFancier(const QString& name)
    {
        QString error;
        // PLOMAR orders by its name key, Korvane by the name itself.
        const bool key = n().fancierOrder != n().name;
        const QVariant id = db().insertReturningId(
            key ? QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                      .arg(n().fancierTable, n().name, n().fancierOrder)
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(n().fancierTable, n().name),
            key ? QVariantList{name, name.toUpper()} : QVariantList{name}, &error);
        if (!id.isValid())
            qFatal("fancier: %s", qPrintable(error));
        return id.toInt();
    }
    void addPigeon(int owner, const QVariant& band, const QVariant& elcode)
    {
        if (!db().exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, 'BE', ?, ?)")
                           .arg(n().pigeonTable, n().owner, n().country, n().band, n().elcode),
                       {owner, band, elcode}))
            qFatal("pigeon");
    }
    QStringList pigeons(int owner)
    {
        QSqlQuery q;
        db().select(q,
                    QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6 WHERE %7 = ? ORDER BY %3, %4")
                        .arg(n().country, n().year, n().band, n().elcode, n().sex, n().pigeonTable,
                             n().owner),
                    {owner});
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString()}
                        .join('|');
        return rows;
    }
};

// Each case on both programs' databases, and on PostgreSQL when the test server runs.
void bothPrograms()
{
    QTest::addColumn<bool>("korvane");
    QTest::addColumn<bool>("postgres");
    QTest::newRow("PLOMAR") << false << false;
    QTest::newRow("Korvane") << true << false;
    if (!qEnvironmentVariableIsEmpty("PLOMAR_TEST_POSTGRES")) {
        QTest::newRow("PLOMAR on PostgreSQL") << false << true;
        QTest::newRow("Korvane on PostgreSQL") << true << true;
    }
}

} // namespace

class TestTransfer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryRules_data();
    void entryRules();
    void emptyTable_data() { bothPrograms(); }
    void emptyTable();
    void buttonsAtBothEnds_data() { bothPrograms(); }
    void buttonsAtBothEnds();
    void saveNewAndExisting_data() { bothPrograms(); }
    void saveNewAndExisting();
    void searchWithHostileText_data() { bothPrograms(); }
    void searchWithHostileText();
    void deleteTheLastFancier_data() { bothPrograms(); }
    void deleteTheLastFancier();
    void combines_data() { bothPrograms(); }
    void combines();
    void linkedCount_data() { bothPrograms(); }
    void linkedCount();
    void pigeonGridEdits_data() { bothPrograms(); }
    void pigeonGridEdits();
    void badges_data() { bothPrograms(); }
    void badges();
    void cellsPassedThroughStayAsStored_data() { bothPrograms(); }
    void cellsPassedThroughStayAsStored();
    void aRefusedPigeonLeavesNoRow_data() { bothPrograms(); }
    void aRefusedPigeonLeavesNoRow();
    void chipsByOneRule_data() { bothPrograms(); }
    void chipsByOneRule();
    void saveChecksTheLicence_data() { bothPrograms(); }
    void saveChecksTheLicence();
    void whatTheClockCannotShowIsRefused_data() { bothPrograms(); }
    void whatTheClockCannotShowIsRefused();
};

void TestTransfer::entryRules_data()
{
    QTest::addColumn<bool>("korvane");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("entryBefore");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    for (const bool k : {false, true}) {
        const char* p = k ? "Korvane: " : "PLOMAR: ";
        auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(QByteArray(p).append(name).constData()) << k;
        };
        row("three-letter country cut, capitals") << int(PigeonModel::Country) << "NL"
                                                  << "bel"
                                                  << "BE";
        row("one-letter country takes the last one") << int(PigeonModel::Country) << "NL"
                                                     << "b"
                                                     << "NL";
        row("year of one digit takes the last one") << int(PigeonModel::Year) << "24"
                                                    << "5"
                                                    << "24";
        // No last entry (PLOMAR starts with none): what was typed stays, never an empty one.
        row("year of one digit with no last one stays") << int(PigeonModel::Year) << ""
                                                        << "8"
                                                        << "8";
        row("one-letter country with no last one stays") << int(PigeonModel::Country) << ""
                                                         << "d"
                                                         << "D";
        row("year of four digits keeps its last two") << int(PigeonModel::Year) << "24"
                                                      << "2025"
                                                      << "25";
        row("short band after a short last band: ten digits") << int(PigeonModel::Band) << "1234599"
                                                              << "5"
                                                              << "0001234595";
        row("band completed from the last one") << int(PigeonModel::Band) << "0001234567"
                                                << "568"
                                                << "0001234568";
        row("empty band: the next one") << int(PigeonModel::Band) << "0001234567"
                                        << ""
                                        << "0001234568";
        row("empty band after twenty zeros") << int(PigeonModel::Band) << QString(20, '0') << ""
                                             << "0000000001";
        row("band of twelve cut to ten") << int(PigeonModel::Band) << "0001234567"
                                         << "ab1234567890"
                                         << "AB12345678";
        row("band of ten as typed") << int(PigeonModel::Band) << "0001234567"
                                    << "9876543210"
                                    << "9876543210";
        row("sex marked") << int(PigeonModel::Sex) << ""
                          << "x" << (k ? "P" : "F");
        row("sex cleared") << int(PigeonModel::Sex) << ""
                           << ""
                           << " ";
    }
}

void TestTransfer::entryRules()
{
    QFETCH(bool, korvane);
    QFETCH(int, column);
    QFETCH(QString, entryBefore);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Fixture f(korvane);
    f.form->EntryCountry = f.form->EntryYear = f.form->EntryBand = entryBefore;
    QString got;
    switch (column) {
    case PigeonModel::Country:
        got = f.form->LeaveCountry(typed);
        QCOMPARE(f.form->EntryCountry, kept);
        break;
    case PigeonModel::Year:
        got = f.form->LeaveYear(typed);
        break;
    case PigeonModel::Band:
        got = f.form->LeaveBand(typed);
        QCOMPARE(f.form->EntryBand, kept);
        break;
    default:
        got = f.form->LeaveSex(typed);
        break;
    }
    QCOMPARE(got, kept);
}

void TestTransfer::emptyTable()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    QVERIFY(f.form->LoadFancierList(0));
    QCOMPARE(f.form->SelectedFancierId, 0);
    QCOMPARE(f.form->SelectedFancierName, QString(" "));
    QVERIFY(f.form->Previous()); // nothing to do, nothing disabled
    QCOMPARE(f.form->SelectedFancierId, 0);
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(0));
    QCOMPARE(grid.rowCount(), 0); // hidden: no fancier, no pigeons
}

void TestTransfer::buttonsAtBothEnds()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int b = f.addFancier("Berta"), a = f.addFancier("Anton"), c = f.addFancier("Cees");
    QVERIFY(f.form->LoadFancierList(0));
    QCOMPARE(f.form->SelectedFancierId, a); // in name order
    QVERIFY(!f.form->Previous());
    QCOMPARE(f.form->SelectedFancierId, a);
    QVERIFY(f.form->Next());
    QCOMPARE(f.form->SelectedFancierId, b);
    QCOMPARE(f.form->SelectedFancierName, QString("Berta"));
    QVERIFY(f.form->Next());
    QVERIFY(!f.form->Next());
    QCOMPARE(f.form->SelectedFancierId, c);
    QCOMPARE(f.form->FillFancierFields().name, QString("Cees"));
    QCOMPARE(f.form->FillFancierFields().town, QString(" "));
}

void TestTransfer::saveNewAndExisting()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    f.addFancier("Anton");
    QVERIFY(f.form->LoadFancierList(0));
    f.form->New();
    QCOMPARE(f.form->SelectedFancierId, 0);
    QVERIFY(!f.form->Save({"  ", "Dorp 1", "Gent", "123"})); // a name is needed
    QVERIFY(f.form->Save({"van den Berg", "", "Gent", "12345678"}));
    const int id = f.form->SelectedFancierId;
    QVERIFY(id > 0);
    QCOMPARE(f.form->SelectedFancierName, QString("van den Berg"));
    const FancierFields stored = f.form->FillFancierFields();
    QCOMPARE(stored.address, QString(" ")); // an empty box stores one space
    QCOMPARE(stored.licence, QString("12345678"));
    QVERIFY(f.form->Save({"Van den Berg Jan", "Dorp 2", "Gent", "12345678"}));
    QCOMPARE(f.form->SelectedFancierId, id);
    QCOMPARE(f.db().scalar(QString("SELECT count(*) FROM %1").arg(f.n().fancierTable)).toInt(), 2);
    if (!korvane) {
        // The fancier window lists active fanciers by their name key: he is among them.
        QSqlQuery q;
        QVERIFY(f.db().select(q, "SELECT sort, actief FROM fanciers WHERE id = ?", {id}));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("VANDENBERGJAN"));
        QVERIFY(q.value(1).toBool());
    }
}

void TestTransfer::searchWithHostileText()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int obrien = f.addFancier("O'Brien");
    const int percent = f.addFancier("%Procent");
    const int mueller = f.addFancier("Müller");
    f.addFancier("A_B");
    QVERIFY(f.form->LoadFancierList(0));
    const QList<QPair<QString, int>> cases = {{"o'b", obrien}, {"%", percent}, {"MÜLL", mueller},
                                              {"A%", 0},       {"_", 0},       {"\\", 0},
                                              {"*", 0}};
    for (const auto& [typed, expected] : cases) {
        MessageBoxes::reset();
        const int before = f.form->SelectedFancierId;
        QCOMPARE(f.form->Search(typed), expected != 0);
        QCOMPARE(f.form->SelectedFancierId, expected != 0 ? expected : before);
        if (expected == 0) {
            const QString words = korvane ? "T50 %1 T51" : "T25 %1 T26";
            QCOMPARE(MessageBoxes::shown().constLast().prompt, words.arg(typed));
        }
    }
}

void TestTransfer::deleteTheLastFancier()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton"), b = f.addFancier("Berta"), c = f.addFancier("Carl");
    f.addPigeon(b, "0000000001", "0A0B0C0D");
    QVERIFY(f.db().exec("INSERT INTO combine (id, naam, l1, l2, l3) VALUES (1, 'Team', ?, ?, ?)",
                        {a, b, c}));
    QVERIFY(f.form->LoadFancierList(c));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QVERIFY(f.form->Delete()); // Carl: the last in order
    QVERIFY(f.form->LoadFancierList(b));
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    QVERIFY(!f.form->Delete());
    // The question names him and the combine he leaves.
    QVERIFY(MessageBoxes::shown().constLast().prompt.contains("Berta"));
    QVERIFY(MessageBoxes::shown().constLast().prompt.endsWith("He leaves the combine Team."));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QVERIFY(f.form->Delete());
    // The members after him moved up: the combine holds Anton alone, with room for two.
    QCOMPARE(f.db().scalar("SELECT l1 FROM combine WHERE id = 1").toInt(), a);
    QCOMPARE(f.db().scalar("SELECT l2 + l3 FROM combine WHERE id = 1").toInt(), 0);
    // He was the last in order: no current fancier; his pigeons went with him.
    QCOMPARE(f.form->SelectedFancierId, 0);
    QVERIFY(f.pigeons(b).isEmpty());
    QVERIFY(f.form->LoadFancierList(0));
    QCOMPARE(f.form->SelectedFancierId, a);
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QVERIFY(f.form->Delete());
    QCOMPARE(f.form->SelectedFancierId, 0);
    QVERIFY(!f.form->hasFanciers());
    QVERIFY(!f.form->Delete()); // nobody to delete: not even asked
}

void TestTransfer::combines()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton"), b = f.addFancier("Berta"), c = f.addFancier("Cees"),
              d = f.addFancier("Dirk");
    QVERIFY(f.form->LoadFancierList(0));
    QVERIFY(f.form->AddCombine(""));
    QVERIFY(f.form->AddCombine(QString("Vliegers van het Noorden"))); // 24 characters
    QVERIFY(f.form->AddCombine(QString("Vliegers van het Noorden"))); // the same name again
    const QList<TransferForm::Combine> made = f.form->Combines();
    QCOMPARE(made.size(), 3);
    QCOMPARE(made.at(0).id, 1);
    QCOMPARE(made.at(0).name, QString("Combine  1"));
    QCOMPARE(made.at(1).name, QString("Vliegers van het Noo"));

    f.form->New();
    QCOMPARE(f.form->AddFancierToCombine(1), TransferForm::Joined::NoFancier);
    for (const int member : {a, b, c}) {
        QVERIFY(f.form->LoadFancierList(member));
        QCOMPARE(f.form->AddFancierToCombine(1), TransferForm::Joined::Added);
    }
    QCOMPARE(f.form->AddFancierToCombine(1), TransferForm::Joined::AlreadyIn); // Cees once only
    QVERIFY(f.form->LoadFancierList(d));
    QCOMPARE(f.form->AddFancierToCombine(1), TransferForm::Joined::Full);
    QCOMPARE(MessageBoxes::shown().constLast().prompt, korvane ? QString("T42") : QString("T83"));
    QCOMPARE(f.form->AddFancierToCombine(99), TransferForm::Joined::NoSuchCombine);
    bool found = false;
    QCOMPARE(f.form->CombineMembers(1, &found), QStringList({"Anton", "Berta", "Cees"}));
    QVERIFY(found);

    // Two combines of one name: each is its own, by its number.
    QCOMPARE(f.form->AddFancierToCombine(3), TransferForm::Joined::Added);
    QCOMPARE(f.form->CombineMembers(2, &found), QStringList());
    QCOMPARE(f.form->CombineMembers(3, &found), QStringList({"Dirk"}));
    CombineModel grid(*f.form);
    QVERIFY(grid.Load());
    QCOMPARE(grid.rowCount(), 3);
    QVERIFY(grid.removeRows(1, 1)); // the empty one of the two
    QCOMPARE(f.form->CombineMembers(3, &found), QStringList({"Dirk"}));
    f.form->CombineMembers(2, &found);
    QVERIFY(!found);
    QVERIFY(f.form->AddCombine(""));
    QCOMPARE(f.form->Combines().constLast().name, QString("Combine  4")); // after the highest id
}

void TestTransfer::linkedCount()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton"), b = f.addFancier("Berta");
    f.addPigeon(a, "0000000001", "0A0B0C0D");
    f.addPigeon(a, "0000000002", " "); // stored without a chip
    f.addPigeon(a, "0000000003", "");
    f.addPigeon(a, "0000000004", QVariant());
    f.addPigeon(b, "0000000005", "1A1B1C1D");
    QVERIFY(f.form->LoadFancierList(a));
    QCOMPARE(f.form->LinkedCount(), 1);
    QCOMPARE(f.form->LinkedCountText(), QString(korvane ? "T47 :  1" : "T82 :  1"));
}

void TestTransfer::pigeonGridEdits()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    f.addPigeon(a, "0000000001", "0A0B0C0D");
    f.addPigeon(a, "0000000001", "0A0B0C0D"); // the same pigeon twice: one is changed
    QVERIFY(f.form->LoadFancierList(0));
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(a));
    QCOMPARE(grid.rowCount(), 3); // two pigeons and the row for a new one
    f.form->EntryCountry = "NL";
    f.form->EntryYear = "25";
    f.form->EntryBand = "0001234567";

    // A new pigeon: typed into the last row, then the cells are left one by one.
    QVERIFY(grid.setData(grid.index(2, PigeonModel::Country), "b"));
    QVERIFY(grid.LeaveCell(2, PigeonModel::Country));
    QVERIFY(grid.LeaveCell(2, PigeonModel::Year));
    QVERIFY(grid.setData(grid.index(2, PigeonModel::Band), "89"));
    QVERIFY(grid.LeaveCell(2, PigeonModel::Band));
    const QString mark = korvane ? "P" : "F";
    QSignalSpy refusedSex(&grid, &PigeonModel::refused);
    QVERIFY(!grid.setData(grid.index(2, PigeonModel::Sex),
                          "M")); // not the mark: refused, not turned into it
    QCOMPARE(refusedSex.size(), 1);
    QVERIFY(grid.setData(grid.index(2, PigeonModel::Sex), mark.toLower()));
    QVERIFY(grid.LeaveCell(2, PigeonModel::Sex));
    QCOMPARE(grid.rowCount(), 4);
    // The edited copy of the doubled pigeon changes, the other stays.
    QVERIFY(grid.setData(grid.index(1, PigeonModel::ElBand), "1a1b1c1d"));
    // Not a chip, or a chip already in the list: refused with a word, nothing stored.
    QSignalSpy refused(&grid, &PigeonModel::refused);
    QVERIFY(!grid.setData(grid.index(2, PigeonModel::ElBand), "x"));
    QVERIFY(!grid.setData(grid.index(2, PigeonModel::ElBand), "1A1B1C1D"));
    QCOMPARE(refused.size(), 2);
    QCOMPARE(f.pigeons(a), QStringList({"BE||0000000001|0A0B0C0D|", "BE||0000000001|1A1B1C1D|",
                                        "NL|25|0001234589||" + mark}));
    QVERIFY(grid.removeRows(0, 1));
    QCOMPARE(f.pigeons(a).size(), 2);

    // A new pigeon whose band cell is left empty takes the next band, stored as shown.
    const int r = grid.rowCount() - 1;
    QVERIFY(grid.setData(grid.index(r, PigeonModel::Country), "be"));
    QVERIFY(grid.LeaveCell(r, PigeonModel::Country));
    QVERIFY(grid.setData(grid.index(r, PigeonModel::Year), "2025")); // four digits: the last two
    QVERIFY(grid.LeaveCell(r, PigeonModel::Year));
    QVERIFY(grid.LeaveCell(r, PigeonModel::Band)); // left empty
    QCOMPARE(grid.cell(r, PigeonModel::Band), QString("0001234590"));
    QVERIFY2(f.pigeons(a).contains("BE|25|0001234590||" + QString(korvane ? " " : "")),
             qPrintable(f.pigeons(a).join(" / ")));
    if (!korvane) {
        // The linking window lists the new pigeon too: its joined band and drop mark are right.
        QSqlQuery q;
        QVERIFY(
            f.db().select(q, "SELECT volring, \"delete\" FROM pigeons WHERE band = '0001234589'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("NL250001234589"));
        QCOMPARE(q.value(1).toBool(), false);
    }

    // A pigeon begun in the band column has the last country and year, not blanks that
    // would go to the clock as "XX" and "00".
    const int b = grid.rowCount() - 1;
    QVERIFY(grid.setData(grid.index(b, PigeonModel::Band), "91"));
    QVERIFY(grid.LeaveCell(b, PigeonModel::Band));
    QCOMPARE(grid.cell(b, PigeonModel::Country), QString("BE"));
    QCOMPARE(grid.cell(b, PigeonModel::Year), QString("25"));
    QVERIFY2(f.pigeons(a).contains("BE|25|0001234591||" + QString(korvane ? " " : "")),
             qPrintable(f.pigeons(a).join(" / ")));

    // The same band again on another row: refused with a word, and the row keeps its band.
    QSignalSpy twice(&grid, &PigeonModel::refused);
    QVERIFY(!grid.setData(grid.index(b, PigeonModel::Band), "0001234590"));
    QCOMPARE(twice.size(), 1);
    QCOMPARE(grid.cell(b, PigeonModel::Band), QString("0001234591"));
    const int rowsBefore = grid.rowCount();
    QVERIFY(!grid.setData(grid.index(rowsBefore - 1, PigeonModel::Band),
                          "0001234591")); // not as a new pigeon either
    QCOMPARE(grid.rowCount(), rowsBefore);
}

void TestTransfer::badges()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    QVERIFY(f.db().exec("UPDATE badges SET badge = '12345' WHERE id = 1"));
    BadgeModel grid(*f.form);
    QVERIFY(grid.Load());
    QCOMPARE(grid.rowCount(), 5); // no row added, none removed
    QStringList shown;
    for (int r = 0; r < grid.rowCount(); ++r)
        shown << grid.data(grid.index(r, 0), Qt::DisplayRole).toString();
    QVERIFY(shown.contains("0000012345"));
    const int row = int(shown.indexOf("0000012345"));
    QVERIFY(grid.setData(grid.index(row, 0), "777"));
    QCOMPARE(f.db().scalar("SELECT badge FROM badges WHERE id = 1").toString(), QString("777"));
    QCOMPARE(grid.data(grid.index(row, 0), Qt::DisplayRole).toString(), QString("0000000777"));
    // Shown in the order the clock gets them (the table's own), not sorted by number.
    QVERIFY(f.db().exec("UPDATE badges SET badge = CAST(60 - id * 10 AS TEXT)"));
    QVERIFY(grid.Load());
    shown.clear();
    for (int r = 0; r < grid.rowCount(); ++r)
        shown << grid.data(grid.index(r, 0), Qt::DisplayRole).toString();
    QCOMPARE(shown,
             QStringList({"0000000050", "0000000040", "0000000030", "0000000020", "0000000010"}));
}

void TestTransfer::cellsPassedThroughStayAsStored()
{
    // A club's pigeons as another program stored them: a country of one letter and one of
    // three, a year of one digit, a chip in small letters. Moving the cursor through every
    // cell, typing nothing, writes nothing.
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    const TransferNames& n = f.n();
    QVERIFY(f.db().exec(
        QStringLiteral(
            "INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, 'B', '5', '0000000001', ' ', "
            "'0a0b0c0d'), (?, 'BEL', '25', '0000000002', ?, ' ')")
            .arg(n.pigeonTable, n.owner, n.country, n.year, n.band, n.sex, n.elcode),
        {a, a, korvane ? "P" : "F"}));
    const QStringList before = f.pigeons(a);
    f.form->EntryCountry = "NL";
    f.form->EntryYear = "24";
    QVERIFY(f.form->LoadFancierList(a));
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(a));
    for (int r = 0; r < grid.pigeons(); ++r) {
        for (int c = PigeonModel::Country; c < PigeonModel::Columns; ++c) {
            QVERIFY(grid.LeaveCell(r, c));
            grid.LeaveRow(r);
            // Opened and left as it shows (F2, Enter): not typed, not written.
            QVERIFY(grid.setData(grid.index(r, c), grid.data(grid.index(r, c), Qt::EditRole)));
        }
    }
    QCOMPARE(f.pigeons(a), before);
    QCOMPARE(grid.pigeons(), 2);
}

void TestTransfer::aRefusedPigeonLeavesNoRow()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    f.addPigeon(a, "0007777771", " ");
    QVERIFY(
        f.db().exec(QStringLiteral("UPDATE %1 SET %2 = '25'").arg(f.n().pigeonTable, f.n().year)));
    QVERIFY(f.form->LoadFancierList(a));
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(a));
    f.form->EntryBand = "0000000000";
    QSignalSpy refused(&grid, &PigeonModel::refused);
    // A new pigeon: country and year typed (nothing stored yet), then a band the list holds
    // already, written shorter: the same band, refused, and the row goes with what was typed.
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Country), "BE"));
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Year), "25"));
    QCOMPARE(f.pigeons(a).size(), 1); // nothing of it stored
    QCOMPARE(grid.rowCount(), 3);
    f.form->EntryBand = "";
    QVERIFY(!grid.setData(grid.index(1, PigeonModel::Band), "7777771"));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.constFirst().constFirst().toString().contains("already on row 1"),
             qPrintable(refused.constFirst().constFirst().toString()));
    QCOMPARE(grid.rowCount(), 2); // the stored pigeon and the row for a new one
    QCOMPARE(f.pigeons(a).size(), 1);
    // A pigeon begun and left without a band (Esc, another row) was never stored: it goes.
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Country), "NL"));
    QCOMPARE(grid.rowCount(), 3);
    grid.LeaveRow(1);
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(f.pigeons(a).size(), 1);
    // Given a band of its own it is stored, once.
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Country), "NL"));
    QVERIFY(grid.setData(grid.index(1, PigeonModel::Band), "0000000005"));
    QCOMPARE(f.pigeons(a).size(), 2);
    QCOMPARE(grid.pigeons(), 2);
}

void TestTransfer::chipsByOneRule()
{
    // Every way a chip is typed into the grid or read at the antenna: 8 hexadecimal digits,
    // stored in capitals, and one pigeon's, whatever the case it was stored in.
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton"), b = f.addFancier("Berta");
    f.addPigeon(a, "0000000001", " ");
    f.addPigeon(a, "0000000002", "0a0b0c0d");
    f.addPigeon(b, "0000000009", "abcdef01"); // an older program's small letters
    QVERIFY(f.form->LoadFancierList(a));
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(a));
    const int row = grid.cell(0, PigeonModel::Band) == "0000000001" ? 0 : 1;
    struct Case {
        const char* typed;
        bool taken;
        const char* said;
    };
    const Case cases[] = {
        {"GHIJKLMN", false, "is not a chip"},
        {"1234567 ", false, "is not a chip"},
        {"123456789", false, "is not a chip"},
        {"ABCDEF01", false, "of Berta already"}, // Berta's, stored in small letters
        {"0A0B0C0D", false, "already on row"},   // this list's, stored in small letters
        {" 1a2b3c4d ", true, ""},                // taken in capitals
    };
    for (const Case& c : cases) {
        QSignalSpy refused(&grid, &PigeonModel::refused);
        QCOMPARE(grid.setData(grid.index(row, PigeonModel::ElBand), QString(c.typed)), c.taken);
        QCOMPARE(refused.size(), c.taken ? 0 : 1);
        if (!c.taken)
            QVERIFY2(refused.constFirst().constFirst().toString().contains(c.said), c.typed);
    }
    QVERIFY(f.pigeons(a).contains("BE||0000000001|1A2B3C4D|"));
    // The antenna's chips take the same door.
    QVERIFY(!grid.StoreChip(row, "XYZ12345"));
    QVERIFY(f.pigeons(a).contains("BE||0000000001|1A2B3C4D|"));
    // Another PC gave Berta a chip after this list was read: the write itself finds it.
    f.addPigeon(b, "0000000010", "5A5A5A5A");
    QSignalSpy failed(&grid, &PigeonModel::failed);
    QVERIFY(!grid.StoreChip(row, "5a5a5a5a"));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.constFirst().constFirst().toString().contains("of Berta already"),
             qPrintable(failed.constFirst().constFirst().toString()));
    QVERIFY(f.pigeons(a).contains("BE||0000000001|1A2B3C4D|"));
}

void TestTransfer::saveChecksTheLicence()
{
    // A licence is 8 digits or none, and one fancier's, in both programs.
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    QVERIFY(f.db().exec(QStringLiteral("UPDATE %1 SET %2 = '11111111' WHERE id = ?")
                            .arg(f.n().fancierTable, f.n().licence),
                        {a}));
    const int b = f.addFancier("Berta");
    QVERIFY(f.form->LoadFancierList(b));
    struct Case {
        const char* licence;
        bool saved;
        const char* said;
    };
    const Case cases[] = {
        {"12345", false, "is not 8 digits"},
        {"1234567A", false, "is not 8 digits"},
        {"123456780000", false, "is not 8 digits"},
        {"11111111", false, "is Anton's already"},
        {"", true, ""},
        {"22222222", true, ""},
    };
    for (const Case& c : cases) {
        const Status saved = f.form->Save({"Berta", " ", " ", c.licence});
        QCOMPARE(saved.ok, c.saved);
        if (!c.saved)
            QVERIFY2(saved.message.contains(c.said), qPrintable(saved.message));
    }
    QCOMPARE(
        NullText(f.db().scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(f.n().licence, f.n().fancierTable),
            {b})),
        QString("22222222"));
    // A licence stored before the rule stays as it is when the fancier is saved again.
    QVERIFY(f.db().exec(QStringLiteral("UPDATE %1 SET %2 = 'BE-77' WHERE id = ?")
                            .arg(f.n().fancierTable, f.n().licence),
                        {b}));
    QVERIFY(f.form->Save({"Berta Baert", " ", " ", "BE-77"}));
}

void TestTransfer::whatTheClockCannotShowIsRefused()
{
    // A letter outside the clubs' code page would reach the clock as "?" and come back so:
    // refused where it is typed, in every box and grid of the transfer window.
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    f.addPigeon(a, "0000000001", " ");
    QVERIFY(f.form->LoadFancierList(a));
    const Status saved = f.form->Save({QString::fromUtf8("\u0141ukasz"), " ", " ", ""});
    QVERIFY(!saved);
    QVERIFY2(saved.message.contains("which the clock cannot show"), qPrintable(saved.message));
    QCOMPARE(
        NullText(f.db().scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(f.n().name, f.n().fancierTable),
            {a})),
        QString("Anton"));
    PigeonModel grid(*f.form);
    QVERIFY(grid.Load(a));
    QSignalSpy refused(&grid, &PigeonModel::refused);
    QVERIFY(!grid.setData(grid.index(0, PigeonModel::Country), QString::fromUtf8("\u0141")));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(f.pigeons(a), QStringList{"BE||0000000001| |"});
    BadgeModel badges(*f.form);
    QVERIFY(badges.Load());
    QSignalSpy failed(&badges, &BadgeModel::failed);
    QVERIFY(!badges.setData(badges.index(0, 0), QString::fromUtf8("\u0141\u00f3d\u017a")));
    QCOMPARE(failed.size(), 1);
}

QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
