// The clock texts sent to the emulated Fleety clock: the handshakes as frames, the stream
// of texts byte for byte, Cancel before anything is sent; and the text table file.
#include "Emulator.h"
#include "TestDatabase.h"
#include "language/LanguageUpload.h"
#include "language/TextTableFile.h"
#include "platform/MessageBox.h"
#include "platform/SerialLine.h"
#include "shell/Translate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{
// Records every progress line in order, so tests can check a given line as well as the last one.
struct Lines : LanguageView {
    QStringList lines;
    void SetProgress(const QString& line) override { lines << line; }
};

// Reads the "language" array from the emulator's memory file; a missing or unparsable file yields
// an empty object, so the list comes back empty.
QStringList storedTexts(QTemporaryDir& dir)
{
    QFile file(dir.filePath("memory.json"));
    file.open(QIODevice::ReadOnly);
    QStringList texts;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(file.readAll()).object().value("language").toArray())
        texts << v.toString();
    return texts;
}

// The stream's bytes as the emulator logged them, joined.
QString streamBytes(const Emulator& clock)
{
    QStringList parts;
    for (const QString& line : clock.transcript()) {
        // Keeps what follows the first "] " in a logged line; a line without that separator gives
        // an empty body and is skipped.
        const QString body = line.section("] ", 1);
        // Only received stream lines count; mid(12) drops the twelve characters of "LANGUAGE RX "
        // and keeps the hex bytes.
        if (body.startsWith("LANGUAGE RX "))
            parts << body.mid(12);
    }
    return parts.join(' ');
}

// The "default" column always gets "X", "other" gets the given text and spaans defaults to null,
// so each test picks which column carries the texts; a failed insert aborts the whole run.
void addText(Database& db, int id, const QVariant& other, const QVariant& spaans = QVariant())
{
    if (!db.exec("INSERT INTO language (id, \"default\", other, spaans) VALUES (?, ?, ?, ?)",
                 {id, "X", other, spaans}))
        qFatal("text");
}

// The same pace is passed to every upload below.
const LanguagePace kQuick{1, 5};
} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Clears recorded message boxes so each test's count and emptiness checks see only its own.
    void init() { MessageBoxes::reset(); }
    void textsGoOutTrimmedWithTheirZeroBytes();
    void cancelWhileTheClockIsNotReady();
    void nothingToSend_data();
    void nothingToSend();
    void textTableFile();
    void textTableFileRefusals_data();
    void textTableFileRefusals();
};

void TestLanguage::textsGoOutTrimmedWithTheirZeroBytes()
{
    TestDatabase t;
    addText(t.db(), 2, "  AANKOMST ");
    addText(t.db(), 1, "RACE");
    addText(t.db(), 3, QVariant()); // no text: its zero byte keeps the places
    addText(t.db(), 4, "É");        // one byte in the clock's code page
    QTemporaryDir dir;
    Emulator clock({"--clock", "fleety", "--memory", dir.filePath("memory.json")});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    Lines view;
    ClockLink link({1, false});
    QCOMPARE(UploadLanguage(t.db(), link, view, kQuick), LanguageEnd::Sent);
    QVERIFY(MessageBoxes::shown().isEmpty());
    // Texts go out in id order, not insert order: RACE first, then AANKOMST without its spaces,
    // each followed by 00; the null text is a lone 00, É one byte then 00, and 1B opens and closes
    // the stream.
    QCOMPARE(streamBytes(clock),
             QString("1B 52 41 43 45 00 41 41 4E 4B 4F 4D 53 54 00 00 C9 00 1B"));
    // The clock memory keeps the same id order, with the null text stored as an empty string.
    QCOMPARE(storedTexts(dir), QStringList({"RACE", "AANKOMST", "", "É"}));
    // Status until ready, the language command, then (after the stream) the finish request.
    const QStringList frames = clock.received();
    QCOMPARE(frames.first(), QString("6C 82 50 01 00"));
    QCOMPARE(frames.at(frames.size() - 2), QString("6C 82 F0 02 01 20"));
    QCOMPARE(frames.last(), QString("6C 82 56 01 00"));
    // Progress counts position over total; the text of id 3 is empty, so nothing follows the two
    // spaces.
    QVERIFY(view.lines.contains(Translate(29) + " : 2 / 4  AANKOMST"));
    QVERIFY(view.lines.contains(Translate(29) + " : 3 / 4  "));
    QCOMPARE(view.lines.constLast(), QString("Sent to the clock: 4 texts."));
    // The port is free again for another program.
    SerialLine other;
    QString error;
    QVERIFY2(other.open(ComPortDevice(1), &error), qPrintable(error));
}

void TestLanguage::cancelWhileTheClockIsNotReady()
{
    TestDatabase t;
    addText(t.db(), 1, "RACE");
    Emulator clock({"--busy", "1000"});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    bool stop = false;
    // The stop flag turns true after 600 ms; ClockLink reads it through the callback it is given.
    QTimer::singleShot(600, [&stop] { stop = true; });
    Lines view;
    ClockLink link({1, false}, [&stop] { return stop; });
    QCOMPARE(UploadLanguage(t.db(), link, view, kQuick), LanguageEnd::Cancelled);
    // Cancelled before the stream began: no stream bytes and no language command, yet the finish
    // request still goes out.
    QVERIFY(streamBytes(clock).isEmpty());
    QVERIFY(!clock.received().isEmpty()); // it was asked
    QVERIFY(!clock.received().contains("6C 82 F0 02 01 20"));
    QCOMPARE(clock.received().constLast(), QString("6C 82 56 01 00")); // the finish still goes
    QCOMPARE(view.lines.constLast(), QString("Stopped: nothing was sent."));
}

void TestLanguage::nothingToSend_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // A null text makes the test add no row, so the table stays empty.
    QTest::newRow("an empty table") << QString() << "The table of clock texts is empty";
    QTest::newRow("a text the clock cannot show")
        << "ŁÓDŹ"
        << "These texts hold characters the clock cannot show";
}

void TestLanguage::nothingToSend()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    TestDatabase t;
    if (!text.isEmpty())
        addText(t.db(), 7, text);
    Emulator clock({});
    QVERIFY2(clock.started(), qPrintable(clock.error()));
    Lines view;
    ClockLink link({1, false});
    // Each refusal ends without Sent, shows exactly one message box, matched by its opening words,
    // and never contacts the clock.
    QVERIFY(UploadLanguage(t.db(), link, view, kQuick) != LanguageEnd::Sent);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY2(MessageBoxes::shown().constFirst().prompt.startsWith(message),
             qPrintable(MessageBoxes::shown().constFirst().prompt));
    QVERIFY(clock.received().isEmpty()); // not even asked
}

void TestLanguage::textTableFile()
{
    TestDatabase t;
    // The texts come from the spaans column; the "x" placed in "other" must never reach the file.
    addText(t.db(), 3, "x", "  PALOMAS ");
    addText(t.db(), 1, "x",
            "CARRERA \"A\"\\B"); // a quote and a backslash escaped: never the string's end
    addText(t.db(), 2, "x", QVariant());
    QTemporaryDir dir;
    const QString path = TextTableFile::PathFor(dir.path(), "  teksten  ");
    QCOMPARE(path, dir.filePath("teksten.txt")); // the typed name trimmed
    const Status written =
        TextTableFile::GenerateTextTable(t.db(), " Spaans ", path); // the field as typed
    QVERIFY2(written, qPrintable(written.message));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Rows follow id order: id 1 with its quotes and backslash escaped, id 2 null as a bare \0, id
    // 3 trimmed; each text ends in a written \0 and each line ends in CRLF.
    QCOMPARE(file.readAll(), QByteArray("code uc Teksten[String_Ruimte] = {\r\n"
                                        "\"CARRERA \\\"A\\\"\\\\B\\0\"\r\n"
                                        "\"\\0\"\r\n"
                                        "\"PALOMAS\\0\"\r\n"
                                        "};\r\n"));
}

void TestLanguage::textTableFileRefusals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("texts");
    QTest::addColumn<bool>("dropSpaans");
    QTest::addColumn<QString>("message");
    // A blank field and a blank name both refuse with the same opening words.
    QTest::newRow("an empty field box") << " "
                                        << "teksten" << true << false << "Type the field";
    QTest::newRow("an empty name") << "spaans"
                                   << "  " << true << false << "Type the field";
    QTest::newRow("an empty table")
        << "spaans"
        << "teksten" << false << false << "The table of clock texts is empty";
    // This row rebuilds the table without a spaans column.
    QTest::newRow("no field spaans")
        << "spaans"
        << "teksten" << true << true << "The table of clock texts has no field spaans";
    QTest::newRow("a field the table lacks")
        << "Text1"
        << "teksten" << true << false << "The table of clock texts has no field Text1";
    // The "uk" subfolder is never created, so the write has no folder to go to.
    QTest::newRow("a folder that does not exist") << "spaans"
                                                  << "teksten" << true << false << "The folder";
    QTest::newRow("a text with a tab")
        << "spaans"
        << "teksten" << true << false << "These texts hold control characters";
    // The empty message is replaced in the test body by the path followed by " is a link".
    QTest::newRow("a link at the name") << "spaans"
                                        << "teksten" << true << false << "";
}

void TestLanguage::textTableFileRefusals()
{
    QFETCH(QString, field);
    QFETCH(QString, name);
    QFETCH(bool, texts);
    QFETCH(bool, dropSpaans);
    QFETCH(QString, message);
    TestDatabase t;
    // The rebuilt table keeps one row, so the missing column is the only thing refused.
    if (dropSpaans) {
        QVERIFY(t.db().exec("DROP TABLE language"));
        QVERIFY(t.db().exec("CREATE TABLE language (id integer, \"default\" text, other text)"));
        QVERIFY(t.db().exec("INSERT INTO language VALUES (1, 'A', 'B')"));
    } else if (texts) {
        // Only the tab row gets a control character; the other rows with texts get a plain word.
        addText(t.db(), 1, "x",
                QTest::currentDataTag() == QByteArray("a text with a tab") ? "UNO\tDOS" : "UNO");
    }
    QTemporaryDir dir;
    const bool link = QTest::currentDataTag() == QByteArray("a link at the name");
    // Only the link and tab rows write into the existing temporary folder; every other row aims at
    // the missing "uk" subfolder.
    const QString folder = link || QTest::currentDataTag() == QByteArray("a text with a tab")
                               ? dir.path()
                               : dir.filePath("uk");
    const QString path = TextTableFile::PathFor(folder, name);
    // A link planted where the file is to go: the file it points at is never written.
    const QString elsewhere = dir.filePath("elsewhere.txt");
    if (link) {
        QFile target(elsewhere);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("kept\n");
        target.close();
        // The link sits at the exact path the table would be written to.
        QVERIFY(QFile::link(elsewhere, path));
        message = path + " is a link";
    }
    const Status written = TextTableFile::GenerateTextTable(t.db(), field, path);
    // Every row must be refused, with a message that starts with the expected words.
    QVERIFY(!written);
    QVERIFY2(written.message.startsWith(message), qPrintable(written.message));
    // For the link row the file it points at must still hold its original contents, and the path
    // itself stays a link, so the existence check below is skipped.
    if (link) {
        QFile target(elsewhere);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("kept\n"));
        return;
    }
    // A refused table leaves no file at the path, not even an empty one.
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
