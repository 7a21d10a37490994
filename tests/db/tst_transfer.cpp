// The transfer window's logic on both programs' databases: PLOMAR's English names and
// Korvane's Dutch ones, run through the same cases.
#include "ClubSchema.h"
#include "KorvaneSchema.h"
#include "MessageBox.h"
#include "TestDatabase.h"
#include "TransferForm.h"
#include "TransferModels.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

namespace {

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
        } else if (!ClubSchema::CreateMissingTables(korvane) || !ClubSchema::CreateCombineAndBadges(korvane) ||
                   !ClubSchema::TopUpBadges(korvane)) {
            qFatal("club tables");
        }
        form = std::make_unique<TransferForm>(korvane, isKorvane ? TransferNames::Korvane() : TransferNames::Plomar(),
                                              text);
    }

    Database& db() { return form->db(); }
    const TransferNames& n() { return form->names(); }

    int addFancier(const QString& name)
    {
        QString error;
        // PLOMAR orders by its name key, Korvane by the name itself.
        const bool key = n().fancierOrder != n().name;
        const QVariant id = db().insertReturningId(
            key ? QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(n().fancierTable, n().name, n().fancierOrder)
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
        db().select(q, QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6 WHERE %7 = ? ORDER BY %3, %4")
                           .arg(n().country, n().year, n().band, n().elcode, n().sex, n().pigeonTable, n().owner),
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

class TestTransfer : public QObject {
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
        auto row = [&](const char* name) -> QTestData& { return QTest::newRow(QByteArray(p).append(name).constData()) << k; };
        row("three-letter country cut, capitals") << int(PigeonModel::Country) << "NL" << "bel" << "BE";
        row("one-letter country takes the last one") << int(PigeonModel::Country) << "NL" << "b" << "NL";
        row("year of one digit takes the last one") << int(PigeonModel::Year) << "24" << "5" << "24";
        row("year of four digits keeps its last two") << int(PigeonModel::Year) << "24" << "2025" << "25";
        row("short band after a short last band: ten digits")
            << int(PigeonModel::Band) << "1234599" << "5" << "0001234595";
        row("band completed from the last one") << int(PigeonModel::Band) << "0001234567" << "568" << "0001234568";
        row("empty band: the next one") << int(PigeonModel::Band) << "0001234567" << "" << "0001234568";
        row("empty band after twenty zeros") << int(PigeonModel::Band) << QString(20, '0') << "" << "0000000001";
        row("band of twelve cut to ten") << int(PigeonModel::Band) << "0001234567" << "ab1234567890" << "AB12345678";
        row("band of ten as typed") << int(PigeonModel::Band) << "0001234567" << "9876543210" << "9876543210";
        row("sex marked") << int(PigeonModel::Sex) << "" << "x" << (k ? "P" : "F");
        row("sex cleared") << int(PigeonModel::Sex) << "" << "" << " ";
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
    const QList<QPair<QString, int>> cases = {{"o'b", obrien}, {"%", percent}, {"MÜLL", mueller}, {"A%", 0},
                                              {"_", 0},        {"\\", 0},      {"*", 0}};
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
    QVERIFY(f.db().exec("INSERT INTO combine (id, naam, l1, l2, l3) VALUES (1, 'Team', ?, ?, ?)", {a, b, c}));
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
    const int a = f.addFancier("Anton"), b = f.addFancier("Berta"), c = f.addFancier("Cees"), d = f.addFancier("Dirk");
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
    QVERIFY(!grid.setData(grid.index(2, PigeonModel::Sex), "M")); // not the mark: refused, not turned into it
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
    QVERIFY2(f.pigeons(a).contains("BE|25|0001234590||" + QString(korvane ? " " : "")), qPrintable(f.pigeons(a).join(" / ")));
    if (!korvane) {
        // The linking window lists the new pigeon too: its joined band and drop mark are right.
        QSqlQuery q;
        QVERIFY(f.db().select(q, "SELECT volring, \"delete\" FROM pigeons WHERE band = '0001234589'"));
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
    QVERIFY2(f.pigeons(a).contains("BE|25|0001234591||" + QString(korvane ? " " : "")), qPrintable(f.pigeons(a).join(" / ")));

    // The same band again on another row: refused with a word, and the row keeps its band.
    QSignalSpy twice(&grid, &PigeonModel::refused);
    QVERIFY(!grid.setData(grid.index(b, PigeonModel::Band), "0001234590"));
    QCOMPARE(twice.size(), 1);
    QCOMPARE(grid.cell(b, PigeonModel::Band), QString("0001234591"));
    const int rowsBefore = grid.rowCount();
    QVERIFY(!grid.setData(grid.index(rowsBefore - 1, PigeonModel::Band), "0001234591")); // not as a new pigeon either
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
}

QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
