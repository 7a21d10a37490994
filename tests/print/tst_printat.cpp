/*
 * Prints words into a PDF with Printer::PrintAt and reads the word boxes back with ReadPdfWords.
 * It checks position, alignment, font size, page and how printing continues from the current x.
 * Positions are millimetres from the printable area, and pt() turns them into points from the page
 * edge. A second test sends the output to a folder that does not exist and expects no file to
 * appear.
 */
#include "PdfText.h"
#include "platform/Printer.h"

#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// The same margin is passed to SetUpPdfOutput, so pt() and the PDF agree.
const double kMargin = 10.0; // millimetres around the printable area

// For example, 20 mm from the printable area is 30 mm from the page edge, times PointsPerMm.
double pt(double mmFromPrintableArea)
{
    return (kMargin + mmFromPrintableArea) * PointsPerMm;
}

PdfWord find(const QList<PdfWord>& words, const QString& text)
{
    for (const PdfWord& w : words) {
        if (w.text == text)
            return w;
    }
    // Aborts the test if the word is missing, so later checks never read an empty box.
    qFatal("word %s not in the PDF", qPrintable(text));
}
} // namespace

class TestPrintAt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void positionsAndAlignment();
    void printerErrorsAreSwallowed();
};

void TestPrintAt::positionsAndAlignment()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("list.pdf");
    {
        QPrinter device(QPrinter::HighResolution);
        SetUpPdfOutput(device, pdf, kMargin);
        Printer printer(&device);
        // The ninth argument is the alignment. The checks expect 0 to put the left edge at x, 1
        // the right edge, and 2 the centre.
        printer.PrintAt(20, 30, "LEFTWORD", false, false, false, 12, "Times New Roman", 0, 0);
        printer.PrintAt(150, 60, "RIGHTWORD", false, true, false, 12, "Times New Roman", 1, 0);
        printer.PrintAt(100, 90, "MIDDLEWORD", false, false, true, 12, "Arial", 2, 0);
        printer.PrintAt(20, 120, "SMALL", false, false, false, 10, "Times New Roman", 0, 0);
        // Both words are on the same line at 10 and 20 points, so their glyph heights should
        // differ by about a factor of two.
        printer.PrintAt(60, 120, "LARGE", false, false, false, 20, "Times New Roman", 0, 0);
        // Any other alignment goes on where the previous text ended...
        printer.PrintAt(20, 150, "FIRST", false, false, false, 12, "Times New Roman", 0, 0);
        const double afterFirst = printer.currentX();
        // Alignment 7 ignores x = 999 and goes on at currentX, which is why "FIRSTSECOND" is read
        // as one word.
        printer.PrintAt(999, 150, "SECOND", false, false, false, 12, "Times New Roman", 7, 0);
        QVERIFY(afterFirst > 20);
        // ...and after a new line at the left edge.
        printer.PrintAt(20, 170, "THIRD", false, false, false, 12, "Times New Roman", 0, 1);
        QCOMPARE(printer.currentX(), 0.0);
        // Alignment 3 also goes on at currentX, which is 0 here, so "FOURTH" lands at the left
        // edge.
        printer.PrintAt(999, 180, "FOURTH", true, false, false, 12, "Times New Roman", 3, 0);
        printer.NewPage();
        printer.PrintAt(5, 5, "NEXTPAGE", false, false, false, 8, "Times New Roman", 0, 0,
                        QColor(Qt::red));
        printer.EndDoc();
    }
    QString error;
    const QList<PdfWord> words = ReadPdfWords(pdf, &error);
    QVERIFY2(!words.isEmpty(), qPrintable(error));

    // Horizontal checks allow 1.5 points. The vertical check allows 2.5.
    const double tolerance = 1.5; // points
    const PdfWord left = find(words, "LEFTWORD");
    QVERIFY2(qAbs(left.xMin - pt(20)) < tolerance, qPrintable(QString::number(left.xMin)));
    QVERIFY2(qAbs(left.yMin - pt(30)) < 2.5, qPrintable(QString::number(left.yMin)));

    const PdfWord right = find(words, "RIGHTWORD");
    QVERIFY2(qAbs(right.xMax - pt(150)) < tolerance, qPrintable(QString::number(right.xMax)));
    // A right-aligned word reaches well to the left of its x.
    QVERIFY(right.xMin < pt(150) - 20);

    const PdfWord middle = find(words, "MIDDLEWORD");
    QVERIFY2(qAbs((middle.xMin + middle.xMax) / 2 - pt(100)) < tolerance,
             qPrintable(QString::number(middle.xMin)));

    const PdfWord small = find(words, "SMALL"), large = find(words, "LARGE");
    const double ratio = (large.yMax - large.yMin) / (small.yMax - small.yMin);
    QVERIFY2(ratio > 1.8 && ratio < 2.2, qPrintable(QString::number(ratio)));

    // The second text stands right behind the first, so both read as one word.
    const PdfWord joined = find(words, "FIRSTSECOND");
    QVERIFY(qAbs(joined.xMin - pt(20)) < tolerance);
    QVERIFY2(qAbs(find(words, "FOURTH").xMin - pt(0)) < tolerance,
             qPrintable(QString::number(find(words, "FOURTH").xMin)));

    const PdfWord next = find(words, "NEXTPAGE");
    QCOMPARE(next.page, 2);
    QCOMPARE(left.page, 1);
    QVERIFY(qAbs(next.xMin - pt(5)) < tolerance);
}

void TestPrintAt::printerErrorsAreSwallowed()
{
    QPrinter device(QPrinter::HighResolution);
    // Nothing can be written into the missing folder, and every call below must still return
    // without failing the test.
    SetUpPdfOutput(device, "/nonexistent-folder/list.pdf", kMargin);
    Printer printer(&device);
    printer.PrintAt(20, 30, "NOTHING", false, false, false, 12, "Times New Roman", 0, 0);
    printer.NewPage();
    printer.EndDoc();
    QVERIFY(!QFile::exists("/nonexistent-folder/list.pdf"));
}

QTEST_MAIN(TestPrintAt)
#include "tst_printat.moc"
