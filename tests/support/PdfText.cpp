/*
 * Extracts the words of a PDF with their bounding boxes by running pdftotext and scanning its XML
 * output with one regular expression.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>

QList<PdfWord> ReadPdfWords(const QString& pdfPath, QString* error)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")});
    // A run longer than thirty seconds or a non-zero exit gives an empty list, with standard error
    // in *error when a pointer is given.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdftotext failed: ") +
                     QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    const QString xml = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression pageRe(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    // Each "<page " match advances the counter, so words carry 1-based page numbers.
    int page = 0;
    auto it = pageRe.globalMatch(xml);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        PdfWord w;
        w.page = page;
        w.xMin = m.captured(1).toDouble();
        w.yMin = m.captured(2).toDouble();
        w.xMax = m.captured(3).toDouble();
        w.yMax = m.captured(4).toDouble();
        // The text is taken as it stands between the tags.
        w.text = m.captured(5);
        words << w;
    }
    return words;
}
