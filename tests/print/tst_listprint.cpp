#include "PdfText.h"
#include "TestDatabase.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "platform/Printer.h"
#include "shell/Translate.h"

#include <QPrinter>
#include <QtTest>

namespace
{
const double kMargin = 10.0; // what SetUpPdfOutput leaves around the page

double pt(double mm)
{
    return (kMargin + mm) * PointsPerMm;
}

QList<PdfWord> printList(const QString& path, int rows)
{
    PigeonGrid grid;
    grid.SetRows(rows + 2); // the list as loaded: its pigeons and one empty row
    for (int r = 1; r <= rows; ++r) {
        grid.setCell(r, 1, "BE");
        grid.setCell(r, 2, "25");
        grid.setCell(r, 3, QString("B%1").arg(r, 9, 10, QChar('0')));
        grid.setCell(r, 6, QString("C%1").arg(r, 7, 10, QChar('0')));
    }
    QPrinter device(QPrinter::HighResolution);
    SetUpPdfOutput(device, path, kMargin);
    Printer printer(&device);
    PrintPigeonList(printer, {"Name : Jan  - Licence : 12345678", "Address : Dorp 1", "Zip : 8900"},
                    grid);
    return ReadPdfWords(path);
}

QList<PdfWord> find(const QList<PdfWord>& words, const QString& text)
{
    QList<PdfWord> found;
    for (const PdfWord& w : words) {
        if (w.text == text)
            found << w;
    }
    return found;
}
} // namespace

class TestListPrint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void threeRowsTwoALine();
    void pageBreakRepeatsTheHeader();
};

void TestListPrint::threeRowsTwoALine()
{
    TestDatabase t;
    QTemporaryDir dir;
    const QList<PdfWord> words = printList(dir.filePath("list.pdf"), 3);
    const double tol = 1.5;
    // Title on one line at the top.
    const PdfWord title = find(words, Translate(66).section(' ', 0, 0)).value(0);
    QVERIFY(qAbs(title.xMin - pt(2)) < tol);
    // Pigeon 1 left and 2 right on the first line, 3 left on the second.
    const PdfWord b1 = find(words, "BE-25-B000000001").value(0);
    const PdfWord b2 = find(words, "BE-25-B000000002").value(0);
    const PdfWord b3 = find(words, "BE-25-B000000003").value(0);
    QVERIFY2(qAbs(b1.xMin - pt(10)) < tol, qPrintable(QString::number(b1.xMin)));
    QVERIFY2(qAbs(b2.xMin - pt(110)) < tol, qPrintable(QString::number(b2.xMin)));
    QVERIFY2(qAbs(b3.xMin - pt(10)) < tol, qPrintable(QString::number(b3.xMin)));
    QVERIFY(qAbs(b1.yMin - b2.yMin) < tol);
    QVERIFY2(qAbs((b3.yMin - b1.yMin) - 5 * PointsPerMm) < tol,
             qPrintable(QString::number(b3.yMin - b1.yMin)));
    // The heading block takes 36 mm; the first pigeon line stands there.
    QVERIFY2(qAbs(b1.yMin - pt(36)) < 2.5, qPrintable(QString::number(b1.yMin)));
    const PdfWord c2 = find(words, "C0000002").value(0);
    QVERIFY(qAbs(c2.xMin - pt(160)) < tol);
    // The empty row is not printed ("4" and its dashes), and the only page, being the last,
    // has no page number.
    QVERIFY(find(words, "4").isEmpty());
    QVERIFY(find(words, "--").isEmpty());
    for (const PdfWord& w : words)
        QVERIFY2(w.yMin < pt(250), qPrintable(w.text));
}

void TestListPrint::pageBreakRepeatsTheHeader()
{
    TestDatabase t;
    QTemporaryDir dir;
    // A4 with 10 mm margins is 277 mm high; lines from 36 mm every 5 mm while they stay
    // within 267 mm: 47 lines, 94 pigeons on the first page.
    const QList<PdfWord> words = printList(dir.filePath("long.pdf"), 120);
    const PdfWord last = find(words, "BE-25-B000000120").value(0);
    QCOMPARE(last.page, 2);
    QCOMPARE(find(words, "BE-25-B000000094").value(0).page, 1);
    QCOMPARE(find(words, "BE-25-B000000095").value(0).page, 2);
    QVERIFY(qAbs(find(words, "BE-25-B000000095").value(0).yMin - pt(36)) < 2.5);
    // The header on both pages; the page number on the first, not on the last.
    QCOMPARE(find(words, "Licence").size(), 2);
    int numbered = 0, lastNumbered = 0;
    for (const PdfWord& w : words) {
        if (w.text == "1" && w.page == 1)
            numbered += w.yMin > pt(260) && w.xMax > pt(180);
        if (w.page == 2)
            lastNumbered += w.yMin > pt(260);
    }
    QCOMPARE(numbered, 1);
    QCOMPARE(lastNumbered, 0);
}

QTEST_MAIN(TestListPrint)
#include "tst_listprint.moc"
