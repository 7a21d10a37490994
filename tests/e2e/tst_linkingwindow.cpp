// The linking window: its buttons, saving and printing, the clock buttons and the lists it offers
// to keep.
#include "LinkingFixture.h"

#include <QtTest>

class TestLinkingWindow : public LinkingFixture
{
    Q_OBJECT
private Q_SLOTS:
    void windowStaysBusyUntilTheLoopEnds();
    void windowSavesAndPrints();
    void windowClockButtons();
    void windowTypingGoesToTheGrid();
    void windowShowsTheFancierItWritesTo();
    void unsavedListIsOffered_data();
    void unsavedListIsOffered();
    void saveAsksBeforeDroppingAndRestores();
    void listThroughASpreadsheetFile();
    void failedLoadLeavesNothingToSave();
};

void TestLinkingWindow::windowStaysBusyUntilTheLoopEnds()
{
    Emulator antenna({"--chip-wait", "30"});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    QVERIFY(m_db->db().exec("INSERT INTO pigeons (fancier, country, year, band, elcode) "
                            "VALUES (1, 'BE', '25', '0000000001', '')"));
    LinkingWindow w(m_db->db(), m_chosen); // opens on the fancier still selected
    w.show();
    QCOMPARE(w.grid()->cell(1, 3), QString("0000000001"));
    auto* single = w.findChild<QPushButton*>("Command2_0");
    auto* cancel = w.findChild<QPushButton*>("Command2_4");
    bool busySeen = false, stillBusyAfterNo = false;
    QString status;
    QTimer::singleShot(1700, [&] {
        status = w.findChild<QLabel*>("Label5")->text(); // what to do, and how long it waits
        busySeen = w.isBusy() && !single->isEnabled() && cancel->isEnabled() &&
                   !w.findChild<QPushButton*>("Command2_5")->isEnabled();
        MessageBoxes::setNextAnswer(MsgAnswer::No); // keeps reading
        cancel->click();
        stillBusyAfterNo = w.isBusy() && !single->isEnabled();
        MessageBoxes::setNextAnswer(MsgAnswer::Yes);
        QTest::keyClick(&w, Qt::Key_Escape); // Esc asks as Cancel does
    });
    w.grid()->SetCurrent(1, 3);
    single->click();
    QVERIFY(busySeen);
    QVERIFY(stillBusyAfterNo);
    QVERIFY2(QRegularExpression(
                 R"(^Hold the chip of row 1 \(BE-25-0000000001\) at the antenna\.   \(1 s\)$)")
                 .match(status)
                 .hasMatch(),
             qPrintable(status));
    QVERIFY(!cancel->isEnabled()); // nothing left to cancel
    QVERIFY(!w.isBusy());
    QVERIFY(w.isVisible());
    QVERIFY(single->isEnabled());
    QCOMPARE(w.grid()->cell(1, 6), QString());
    QCOMPARE(MessageBoxes::shown().constLast().prompt, Translate(64) + " ?");
}

void TestLinkingWindow::windowSavesAndPrints()
{
    QTemporaryDir dir;
    Emulator antenna({"--chips", chipsFile(dir, {"C1C2C3C4C5"})});
    QVERIFY2(antenna.started(), qPrintable(antenna.error()));
    AddFancier(m_db->db(), 1, "12345678", "Jan Peeters");
    m_chosen.id = 0;
    LinkingWindow w(m_db->db(), m_chosen);
    w.show();
    // No fancier: the buttons that need one say so.
    for (int i : {0, 1, 2, 3}) {
        QTest::mouseClick(w.findChild<QPushButton*>(QString("Command2_%1").arg(i)), Qt::LeftButton);
        QCOMPARE(ShownMessages().constLast(), Translate(56) + " | " + Translate(57));
    }
    w.setSearch([](int) { return std::optional<int>(1); });
    QTest::mouseClick(w.findChild<QPushButton*>("Command1_1"), Qt::LeftButton);
    QCOMPARE(w.findChild<QLabel*>("Label1_0")->text(),
             QString("Name : Jan Peeters  - Licence : 12345678"));

    w.findChild<QLineEdit*>("Text1_0")->setText("7");
    w.findChild<QLineEdit*>("Text1_1")->setText("8");
    QTest::mouseClick(w.findChild<QPushButton*>("Command2_2"), Qt::LeftButton);
    QCOMPARE(w.grid()->cell(2, 3), QString("0000000008"));
    w.grid()->SetCurrent(2, 3);
    QTest::mouseClick(w.findChild<QPushButton*>("Command2_0"), Qt::LeftButton);
    QCOMPARE(w.grid()->cell(2, 6), QString("C1C2C3C4"));

    const QString pdf = dir.filePath("list.pdf");
    w.setPrint([&pdf](const PrintJob& job) { PrintToPdf(pdf, job); });
    w.findChild<QCheckBox*>("Check1")->setChecked(true);
    // Row 1 has no chip: the save says so and asks before it leaves the list.
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QTest::mouseClick(w.findChild<QPushButton*>("Command2_3"), Qt::LeftButton);
    QVERIFY(ShownMessages()
                .at(ShownMessages().size() - 2)
                .startsWith("1 pigeon of the list has no electronic band"));
    QCOMPARE(ShownMessages().constLast(), Translate(61) + " ? | " + Translate(60));
    // Only the linked pigeon was stored; the list shows it again.
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 1);
    QCOMPARE(w.grid()->Rows(), 3);
    QCOMPARE(w.grid()->cell(1, 6), QString("C1C2C3C4"));
    bool printed = false;
    for (const PdfWord& word : ReadPdfWords(pdf))
        printed |= word.text == "C1C2C3C4";
    QVERIFY(printed);
}

void TestLinkingWindow::windowClockButtons()
{
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    setClockType(ClockType::Valdar);
    LinkingWindow w(m_db->db(), m_chosen);
    w.show();
    QVERIFY(w.findChild<QRadioButton*>("Option1_3")->isChecked()); // the default clock type
    // Read Clock with a Valdar clock: nothing happens, the window stays idle.
    QTest::mouseClick(w.findChild<QPushButton*>("Command2_6"), Qt::LeftButton);
    QVERIFY(clock.received().isEmpty());
    QVERIFY(w.findChild<QPushButton*>("Command2_0")->isEnabled());

    // Update Clock saves the grid first: the pigeon typed in goes to the database and the clock.
    w.grid()->setCell(1, 1, "BE");
    w.grid()->setCell(1, 2, "25");
    w.grid()->setCell(1, 3, "0001234567");
    w.grid()->setCell(1, 6, "0A0B0C0D");
    w.findChild<QRadioButton*>("Option1_0")->setChecked(true);
    QTest::mouseClick(w.findChild<QPushButton*>("Command2_5"), Qt::LeftButton);
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(), 1);
    QCOMPARE(clock.received().filter("6C 82 52 18 00 01").size(), 1);
    QCOMPARE(clock.received().constLast(), QString("6C 82 56 01 00"));
    QCOMPARE(w.findChild<QLabel*>("Label5")->text(),
             QString("Sent to the clock: the fancier and 1 pigeon."));
    QVERIFY(w.findChild<QPushButton*>("Command2_5")->isEnabled());

    // Again with the check ticked: the clock's list is read back and found the same.
    w.findChild<QCheckBox*>("CheckVerify")->setChecked(true);
    QTest::mouseClick(w.findChild<QPushButton*>("Command2_5"), Qt::LeftButton);
    QCOMPARE(w.findChild<QLabel*>("Label5")->text(),
             QString("The clock holds every pigeon as it was sent."));
    QVERIFY(clock.received().filter("6C 82 52 02").size() >= 1); // the list was asked for
}

void TestLinkingWindow::windowTypingGoesToTheGrid()
{
    AddFancier(m_db->db(), 1, "12345678", "Jan");
    LinkingWindow w(m_db->db(), m_chosen); // opens on the selected fancier: one empty row
    w.show();
    auto* view = w.findChild<QTableView*>("FlPigeons");
    view->setFocus();
    // Clicking a cell makes it current; typing and Enter go through the grid's rules.
    const QRect bandCell = view->visualRect(w.grid()->index(0, PigeonGrid::Band));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, bandCell.center());
    QCOMPARE(w.grid()->Col(), int(PigeonGrid::Band));
    QTest::keyClicks(view, "be12345678");
    QTest::keyClick(view, Qt::Key_Delete); // types nothing: no control character in a cell
    QCOMPARE(w.grid()->cell(1, PigeonGrid::Band), QString("BE12345678"));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(w.grid()->cell(1, PigeonGrid::Band), QString("BE12345678"));
    QCOMPARE(w.grid()->cell(1, PigeonGrid::Country), Translate(41));
    QCOMPARE(w.grid()->Row(), 2);
    QCOMPARE(view->currentIndex().row(), 1);
    // The Del column toggles by a click.
    const QRect del = view->visualRect(w.grid()->index(0, PigeonGrid::Del));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, del.center());
    QCOMPARE(w.grid()->cell(1, PigeonGrid::Del), QString("X"));
}

void TestLinkingWindow::windowShowsTheFancierItWritesTo()
{
    AddFancier(m_db->db(), 1, "11111111", "Jan");
    AddFancier(m_db->db(), 2, "22222222", "Piet");
    addPigeon(m_db->db(), 1, "0000000001", "0000AAAA");
    addPigeon(m_db->db(), 2, "0000000002", "0000BBBB");
    QTemporaryDir dir;
    QFile memory(dir.filePath("memory.json"));
    QVERIFY(memory.open(QIODevice::WriteOnly));
    memory.write("{\"fanciers\": [\"" + fancierRecord("22222222", "Piet").toLatin1() +
                 "\"], \"pigeons\": []}");
    memory.close();
    Emulator clock({"--memory", memory.fileName()});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    setClockType(ClockType::Omnira);
    LinkingWindow w(m_db->db(), m_chosen);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* header = w.findChild<QLabel*>("Label1_0");
    QVERIFY(header->text().contains("Jan"));

    // A search that is cancelled leaves Jan shown and selected.
    w.setSearch([](int) { return std::optional<int>(); });
    QTest::mouseClick(w.findChild<QPushButton*>("Command1_1"), Qt::LeftButton);
    QCOMPARE(m_chosen.id, 1);
    QVERIFY(header->text().contains("Jan"));

    // Read Clock finds Piet, who has pigeons; No ends it and Jan stays the one written to.
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    QTest::mouseClick(w.findChild<QPushButton*>("Command2_6"), Qt::LeftButton);
    QCOMPARE(ShownMessages().constLast(),
             "Piet (licence 22222222):\n" + Translate(71) + " ? | " + Translate(72));
    QCOMPARE(m_chosen.id, 1);
    QVERIFY(header->text().contains("Jan"));
    QTest::mouseClick(w.findChild<QPushButton*>("Command2_3"), Qt::LeftButton);
    QCOMPARE(storedBands(m_db->db(), 2), QStringList{"0000000002|0000BBBB"});
    QCOMPARE(storedBands(m_db->db(), 1), QStringList{"0000000001|0000AAAA"});

    // The clock type chosen here stays when the window is activated again (a message closed).
    w.findChild<QRadioButton*>("Option1_1")->setChecked(true);
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(&w, &activation);
    QVERIFY(w.findChild<QRadioButton*>("Option1_1")->isChecked());
}

void TestLinkingWindow::unsavedListIsOffered_data()
{
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("stores");
    QTest::newRow("Cancel stays") << MsgAnswer::Cancel << false << false;
    QTest::newRow("Discard closes") << MsgAnswer::Discard << true << false;
    QTest::newRow("Save stores and closes") << MsgAnswer::Save << true << true;
}

void TestLinkingWindow::unsavedListIsOffered()
{
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, closed);
    QFETCH(bool, stores);
    AddFancier(m_db->db(), 1, "11111111", "Jan");
    addPigeon(m_db->db(), 1, "0000000001", "0000AAAA");
    int expected = 1;
    for (const QString how : {"Exit", "Esc", "close box"}) {
        LinkingWindow w(m_db->db(), m_chosen);
        w.show();
        QVERIFY(!w.hasUnsavedChanges());
        const int r = w.grid()->Rows() - 1; // the empty row after the list
        w.grid()->setCell(r, 1, "BE");
        w.grid()->setCell(r, 2, "25");
        w.grid()->setCell(r, 3, QString("000000001%1").arg(expected));
        w.grid()->setCell(r, 6, QString("0000BBB%1").arg(expected));
        QVERIFY(w.hasUnsavedChanges());
        MessageBoxes::reset();
        MessageBoxes::setNextAnswer(answer);
        if (how == "Exit")
            QTest::mouseClick(w.findChild<QPushButton*>("Command2_7"), Qt::LeftButton);
        else if (how == "Esc")
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            w.close();
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().constFirst().buttons, MsgButtons::SaveDiscardCancel);
        QVERIFY2(w.isVisible() != closed, qPrintable(how));
        expected += stores;
        QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons WHERE fancier = 1").toInt(),
                 expected);
    }
}

void TestLinkingWindow::listThroughASpreadsheetFile()
{
    AddFancier(m_db->db(), 1, "11111111", "Jan");
    addPigeon(m_db->db(), 1, "0000000001", "0000AAAA");
    LinkingWindow w(m_db->db(), m_chosen);
    w.show();
    QTemporaryDir dir;
    const QString csv = dir.filePath("jan.csv");
    QString chosen = csv;
    w.setChooseFile([&chosen](bool) { return chosen; });
    QTest::mouseClick(w.findChild<QPushButton*>("cmdExport"), Qt::LeftButton);
    QVERIFY(QFile::exists(csv));
    // A pigeon added in the spreadsheet comes into the grid, not yet into the database.
    QFile file(csv);
    QVERIFY(file.open(QIODevice::Append));
    file.write("BE,25,2,BLA,,0000CCCC\r\n");
    file.close();
    QTest::mouseClick(w.findChild<QPushButton*>("cmdImport"), Qt::LeftButton);
    QCOMPARE(w.grid()->cell(2, 3), QString("0000000002"));
    QCOMPARE(w.grid()->cell(2, 6), QString("0000CCCC"));
    QVERIFY(w.hasUnsavedChanges());
    QCOMPARE(storedBands(m_db->db(), 1).size(), 1);
    QVERIFY(w.findChild<QLabel*>("Label5")->text().startsWith(
        "2 pigeons from the file are in the list"));
    // A file with a bad line: said, and the grid stays as it was (the import asked first).
    QVERIFY(file.open(QIODevice::Append));
    file.write("BE,25,3,,,NOCHIP\r\n");
    file.close();
    MessageBoxes::setNextAnswer(MsgAnswer::Discard);
    QTest::mouseClick(w.findChild<QPushButton*>("cmdImport"), Qt::LeftButton);
    QVERIFY(ShownMessages().constLast().contains("Line 4: the El. band \"NOCHIP\""));
}

void TestLinkingWindow::saveAsksBeforeDroppingAndRestores()
{
    AddFancier(m_db->db(), 1, "11111111", "Jan");
    addPigeon(m_db->db(), 1, "0000000001", "0000AAAA");
    addPigeon(m_db->db(), 1, "0000000002", "0000BBBB");
    LinkingWindow w(m_db->db(), m_chosen);
    w.show();
    QList<int> offered;
    w.setChooseList([&offered](const QList<ListHistory::SavedList>& lists) {
        for (const ListHistory::SavedList& l : lists)
            offered << l.pigeons;
        return lists.constFirst().generation;
    });
    auto* update = w.findChild<QPushButton*>("Command2_3");
    // A pigeon without a chip: the save says it would leave the list; No changes nothing.
    w.grid()->setCell(3, 1, "BE");
    w.grid()->setCell(3, 2, "25");
    w.grid()->setCell(3, 3, "0000000003");
    MessageBoxes::setNextAnswer(MsgAnswer::No);
    QTest::mouseClick(update, Qt::LeftButton);
    QVERIFY(ShownMessages().constLast().startsWith("1 pigeon of the list has no electronic band"));
    QCOMPARE(w.grid()->cell(3, 3), QString("0000000003"));
    QCOMPARE(storedBands(m_db->db(), 1).size(), 2);
    QVERIFY(w.hasUnsavedChanges());

    // A wrong save: the pigeon of row 1 marked to drop, the one without a chip let go.
    w.grid()->Click(1, PigeonGrid::Del);
    MessageBoxes::setNextAnswer(MsgAnswer::Yes);
    QTest::mouseClick(update, Qt::LeftButton);
    QCOMPARE(storedBands(m_db->db(), 1), QStringList{"0000000002|0000BBBB"});
    QVERIFY(!w.hasUnsavedChanges());
    QCOMPARE(w.findChild<QLabel*>("Label5")->text(), QString("List saved: 1 pigeon stored."));

    // Restore puts the list before the save back, and keeps the wrong one too.
    QTest::mouseClick(w.findChild<QPushButton*>("cmdRestore"), Qt::LeftButton);
    QCOMPARE(offered, QList<int>{2});
    QCOMPARE(storedBands(m_db->db(), 1),
             QStringList({"0000000001|0000AAAA", "0000000002|0000BBBB"}));
    QCOMPARE(w.grid()->cell(1, 3), QString("0000000001"));
    QCOMPARE(w.grid()->cell(2, 3), QString("0000000002"));
    QVERIFY(!w.hasUnsavedChanges());
    QCOMPARE(ListHistory::Lists(m_db->db(), 1).size(), 2);

    // Changed elsewhere meanwhile (plomar-cli, another PC): the save asks before it goes over it.
    addPigeon(m_db->db(), 1, "0000000009", "0000CCCC");
    w.grid()->Click(2, PigeonGrid::Sex);
    MessageBoxes::setNextAnswer(MsgAnswer::Cancel);
    QTest::mouseClick(update, Qt::LeftButton);
    QVERIFY(ShownMessages().constLast().startsWith(
        "The stored list of this fancier was changed elsewhere"));
    QVERIFY(ShownMessages().constLast().contains("it now holds 3 pigeons"));
    QCOMPARE(storedBands(m_db->db(), 1).size(), 3);
    QVERIFY(w.hasUnsavedChanges()); // Cancel: the window stays as it was
    // Discard shows the stored list.
    MessageBoxes::setNextAnswer(MsgAnswer::Discard);
    QTest::mouseClick(update, Qt::LeftButton);
    QCOMPARE(storedBands(m_db->db(), 1).size(), 3);
    QCOMPARE(w.grid()->cell(3, 3), QString("0000000009"));
    QVERIFY(!w.hasUnsavedChanges());
    // Save goes over it, knowingly.
    w.grid()->Click(3, PigeonGrid::Del);
    addPigeon(m_db->db(), 1, "0000000010", "0000DDDD");
    MessageBoxes::setNextAnswer(MsgAnswer::Save);
    QTest::mouseClick(update, Qt::LeftButton);
    QCOMPARE(storedBands(m_db->db(), 1),
             QStringList({"0000000001|0000AAAA", "0000000002|0000BBBB"}));
}

void TestLinkingWindow::failedLoadLeavesNothingToSave()
{
    AddFancier(m_db->db(), 1, "11111111", "Jan");
    addPigeon(m_db->db(), 1, "0000000001", "0000AAAA");
    // The list cannot be read (here: a column the query needs is gone).
    QVERIFY(m_db->db().exec("ALTER TABLE pigeons RENAME COLUMN elcode TO elcode_gone"));
    LinkingWindow w(m_db->db(), m_chosen);
    w.show();
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(ShownMessages().constFirst().contains("cannot be read from the database"));
    QCOMPARE(m_chosen.id, 0);
    QCOMPARE(w.findChild<QLabel*>("Label1_0")->text(), QString());
    // Update Database has nobody to write to.
    QTest::mouseClick(w.findChild<QPushButton*>("Command2_3"), Qt::LeftButton);
    QCOMPARE(ShownMessages().constLast(), Translate(56) + " | " + Translate(57));
    QCOMPARE(m_db->db().scalar("SELECT count(*) FROM pigeons").toInt(), 1);
}

QTEST_MAIN(TestLinkingWindow)
#include "tst_linkingwindow.moc"
