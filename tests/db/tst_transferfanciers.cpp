// The transfer form's fanciers and combines: moving, saving, searching and deleting.
#include "TransferFixture.h"

#include <QtTest>

// Each test slot runs once per row that bothPrograms() adds in its _data slot. Each test fetches
// the korvane and postgres flags from that row and builds its own Fixture, so no test depends on
// another's database.
class TestTransferFanciers : public TransferFixture
{
    Q_OBJECT
private Q_SLOTS:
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
    void saveChecksTheLicence_data() { bothPrograms(); }
    void saveChecksTheLicence();
    void whatTheClockCannotShowIsRefused_data() { bothPrograms(); }
    void whatTheClockCannotShowIsRefused();
};

void TestTransferFanciers::emptyTable()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    // With no fanciers the list still loads. The selection is id 0 and the name is one space, the
    // same placeholder an empty field reads back as after a save.
    QVERIFY(f.form->LoadFancierList(0));
    QCOMPARE(f.form->SelectedFancierId, 0);
    QCOMPARE(f.form->SelectedFancierName, QString(" "));
    // On an empty list Previous returns true. At the first fancier of a filled list it returns
    // false instead.
    QVERIFY(f.form->Previous()); // nothing to do, nothing disabled
    QCOMPARE(f.form->SelectedFancierId, 0);
    PigeonModel grid(*f.form);
    // For id 0 the grid loads with no rows, not even the blank row for a new pigeon that a
    // fancier's grid ends with.
    QVERIFY(grid.Load(0));
    QCOMPARE(grid.rowCount(), 0); // hidden: no fancier, no pigeons
}

void TestTransferFanciers::buttonsAtBothEnds()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    // The fanciers are added out of alphabetical order. Anton is selected first although he was
    // added second, so the list runs by name, not by id.
    const int b = f.addFancier("Berta"), a = f.addFancier("Anton"), c = f.addFancier("Cees");
    QVERIFY(f.form->LoadFancierList(0));
    QCOMPARE(f.form->SelectedFancierId, a); // in name order
    // At either end the move returns false and the selection stays: Previous at Anton here, Next
    // at Cees below.
    QVERIFY(!f.form->Previous());
    QCOMPARE(f.form->SelectedFancierId, a);
    QVERIFY(f.form->Next());
    QCOMPARE(f.form->SelectedFancierId, b);
    QCOMPARE(f.form->SelectedFancierName, QString("Berta"));
    QVERIFY(f.form->Next());
    QVERIFY(!f.form->Next());
    QCOMPARE(f.form->SelectedFancierId, c);
    QCOMPARE(f.form->FillFancierFields().name, QString("Cees"));
    // A town never entered reads back as one space.
    QCOMPARE(f.form->FillFancierFields().town, QString(" "));
}

void TestTransferFanciers::saveNewAndExisting()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    f.addFancier("Anton");
    QVERIFY(f.form->LoadFancierList(0));
    f.form->New();
    QCOMPARE(f.form->SelectedFancierId, 0);
    // A name of blanks is refused. The count below shows the failed save wrote no row.
    QVERIFY(!f.form->Save({"  ", "Dorp 1", "Gent", "123"})); // a name is needed
    QVERIFY(f.form->Save({"van den Berg", "", "Gent", "12345678"}));
    const int id = f.form->SelectedFancierId;
    QVERIFY(id > 0);
    QCOMPARE(f.form->SelectedFancierName, QString("van den Berg"));
    const FancierFields stored = f.form->FillFancierFields();
    QCOMPARE(stored.address, QString(" ")); // an empty box stores one space
    QCOMPARE(stored.licence, QString("12345678"));
    // With a fancier selected, Save updates his row under the same id. The table still holds two
    // fanciers, Anton and him.
    QVERIFY(f.form->Save({"Van den Berg Jan", "Dorp 2", "Gent", "12345678"}));
    QCOMPARE(f.form->SelectedFancierId, id);
    QCOMPARE(f.db().scalar(QString("SELECT count(*) FROM %1").arg(f.n().fancierTable)).toInt(), 2);
    // This check runs only when korvane is false. The sort key is the name in capitals without
    // spaces: "Van den Berg Jan" becomes VANDENBERGJAN.
    if (!korvane) {
        // The fancier window lists active fanciers by their name key: he is among them.
        QSqlQuery q;
        QVERIFY(f.db().select(q, "SELECT sort, actief FROM fanciers WHERE id = ?", {id}));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("VANDENBERGJAN"));
        QVERIFY(q.value(1).toBool());
    }
}

void TestTransferFanciers::searchWithHostileText()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    // These names hold a quote, a percent sign, an umlaut and an underscore, which would change an
    // SQL literal or a LIKE pattern if passed through unescaped.
    const int obrien = f.addFancier("O'Brien");
    const int percent = f.addFancier("%Procent");
    const int mueller = f.addFancier("Müller");
    f.addFancier("A_B");
    QVERIFY(f.form->LoadFancierList(0));
    // Each pair is the typed text and the id expected, with 0 meaning no match. Matching is on the
    // start of the name and ignores case: "o'b" finds O'Brien and "MÜLL" finds Müller. % and _
    // stand only for themselves, so "A%" and "_" miss A_B.
    const QList<QPair<QString, int>> cases = {{"o'b", obrien}, {"%", percent}, {"MÜLL", mueller},
                                              {"A%", 0},       {"_", 0},       {"\\", 0},
                                              {"*", 0}};
    for (const auto& [typed, expected] : cases) {
        // Clearing the recorded boxes makes constLast below the box shown for this case.
        MessageBoxes::reset();
        const int before = f.form->SelectedFancierId;
        QCOMPARE(f.form->Search(typed), expected != 0);
        // A failed search keeps the earlier selection.
        QCOMPARE(f.form->SelectedFancierId, expected != 0 ? expected : before);
        if (expected == 0) {
            // The not-found prompt carries the typed text unchanged between two fixed texts that
            // differ by program.
            const QString words = korvane ? "T50 %1 T51" : "T25 %1 T26";
            QCOMPARE(MessageBoxes::shown().constLast().prompt, words.arg(typed));
        }
    }
}

void TestTransferFanciers::deleteTheLastFancier()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton"), b = f.addFancier("Berta"), c = f.addFancier("Carl");
    // Berta owns a pigeon, and the combine holds all three fanciers in slots l1 to l3. Deleting
    // her must remove her pigeon and close her gap in the combine.
    f.addPigeon(b, "0000000001", "0A0B0C0D");
    QVERIFY(f.db().exec("INSERT INTO combine (id, naam, l1, l2, l3) VALUES (1, 'Team', ?, ?, ?)",
                        {a, b, c}));
    // Carl has no fancier after him in name order, yet deleting him after a Yes succeeds.
    QVERIFY(f.form->LoadFancierList(c));
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QVERIFY(f.form->Delete()); // Carl: the last in order
    QVERIFY(f.form->LoadFancierList(b));
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    // Answering No keeps Berta, and Delete returns false.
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
    // With no fanciers left, Delete returns false without asking; no answer was set for it.
    QVERIFY(!f.form->Delete()); // nobody to delete: not even asked
}

void TestTransferFanciers::combines()
{
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton"), b = f.addFancier("Berta"), c = f.addFancier("Cees"),
              d = f.addFancier("Dirk");
    QVERIFY(f.form->LoadFancierList(0));
    // An empty name gets a made-up one. The long name is cut to 20 characters, and a repeated name
    // still makes a new combine.
    QVERIFY(f.form->AddCombine(""));
    QVERIFY(f.form->AddCombine(QString("Vliegers van het Noorden"))); // 24 characters
    QVERIFY(f.form->AddCombine(QString("Vliegers van het Noorden"))); // the same name again
    const QList<TransferForm::Combine> made = f.form->Combines();
    QCOMPARE(made.size(), 3);
    // Ids start at 1, and the made-up name is built from the new id.
    QCOMPARE(made.at(0).id, 1);
    QCOMPARE(made.at(0).name, QString("Combine  1"));
    QCOMPARE(made.at(1).name, QString("Vliegers van het Noo"));

    f.form->New();
    // After New no fancier is selected, so joining returns NoFancier.
    QCOMPARE(f.form->AddFancierToCombine(1), TransferForm::Joined::NoFancier);
    for (const int member : {a, b, c}) {
        QVERIFY(f.form->LoadFancierList(member));
        QCOMPARE(f.form->AddFancierToCombine(1), TransferForm::Joined::Added);
    }
    // Cees, still selected, gets AlreadyIn instead of taking a second slot.
    QCOMPARE(f.form->AddFancierToCombine(1), TransferForm::Joined::AlreadyIn); // Cees once only
    QVERIFY(f.form->LoadFancierList(d));
    // With three members the combine is full. The fourth gets Full and a message box whose text
    // depends on the program.
    QCOMPARE(f.form->AddFancierToCombine(1), TransferForm::Joined::Full);
    QCOMPARE(MessageBoxes::shown().constLast().prompt, korvane ? QString("T42") : QString("T83"));
    // An unknown combine id returns NoSuchCombine.
    QCOMPARE(f.form->AddFancierToCombine(99), TransferForm::Joined::NoSuchCombine);
    bool found = false;
    // Members come back in slot order, and found is set when the combine exists. Combine 2 below
    // is found with an empty list.
    QCOMPARE(f.form->CombineMembers(1, &found), QStringList({"Anton", "Berta", "Cees"}));
    QVERIFY(found);

    // Two combines of one name: each is its own, by its number.
    QCOMPARE(f.form->AddFancierToCombine(3), TransferForm::Joined::Added);
    QCOMPARE(f.form->CombineMembers(2, &found), QStringList());
    QCOMPARE(f.form->CombineMembers(3, &found), QStringList({"Dirk"}));
    CombineModel grid(*f.form);
    QVERIFY(grid.Load());
    QCOMPARE(grid.rowCount(), 3);
    // Row 1 holds combine 2, the empty one of the two same-named combines. Removing it leaves
    // combine 3 and Dirk alone, so deletion goes by id, not by name.
    QVERIFY(grid.removeRows(1, 1)); // the empty one of the two
    QCOMPARE(f.form->CombineMembers(3, &found), QStringList({"Dirk"}));
    f.form->CombineMembers(2, &found);
    QVERIFY(!found);
    QVERIFY(f.form->AddCombine(""));
    // The new id is the highest plus one, 4, not the freed 2.
    QCOMPARE(f.form->Combines().constLast().name, QString("Combine  4")); // after the highest id
}

void TestTransferFanciers::saveChecksTheLicence()
{
    // A licence is 8 digits or none, and one fancier's, in both programs.
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    // Column and table names come from f.n(), so the same statement fits both programs' schemas.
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
    // The cases are saved in turn on Berta. A licence must be exactly 8 digits or empty, and not
    // another fancier's. A refused save names the rule it broke.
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
    // Only the last accepted licence remains, as "22222222" replaced the empty one.
    QCOMPARE(
        NullText(f.db().scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(f.n().licence, f.n().fancierTable),
            {b})),
        QString("22222222"));
    // A licence stored before the rule stays as it is when the fancier is saved again.
    QVERIFY(f.db().exec(QStringLiteral("UPDATE %1 SET %2 = 'BE-77' WHERE id = ?")
                            .arg(f.n().fancierTable, f.n().licence),
                        {b}));
    // A stored licence that breaks the rule is accepted when it is saved unchanged.
    QVERIFY(f.form->Save({"Berta Baert", " ", " ", "BE-77"}));
}

void TestTransferFanciers::whatTheClockCannotShowIsRefused()
{
    // A letter outside the clubs' code page would reach the clock as "?" and come back so:
    // refused where it is typed, in every box and grid of the transfer window.
    QFETCH(bool, korvane);
    QFETCH(bool, postgres);
    Fixture f(korvane, postgres);
    const int a = f.addFancier("Anton");
    f.addPigeon(a, "0000000001", " ");
    QVERIFY(f.form->LoadFancierList(a));
    // A name starting with Ł is refused with the clock message, and the stored name stays Anton.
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
    // The pigeon grid refuses the letter: setData returns false and one refused signal is sent.
    QVERIFY(!grid.setData(grid.index(0, PigeonModel::Country), QString::fromUtf8("\u0141")));
    QCOMPARE(refused.size(), 1);
    // Each entry reads country|year|band|chip|sex. This one is unchanged from how it was added.
    QCOMPARE(f.pigeons(a), QStringList{"BE||0000000001| |"});
    BadgeModel badges(*f.form);
    QVERIFY(badges.Load());
    QSignalSpy failed(&badges, &BadgeModel::failed);
    // The badge grid reports the same refusal through its failed signal instead.
    QVERIFY(!badges.setData(badges.index(0, 0), QString::fromUtf8("\u0141\u00f3d\u017a")));
    QCOMPARE(failed.size(), 1);
}

QTEST_GUILESS_MAIN(TestTransferFanciers)
#include "tst_transferfanciers.moc"
