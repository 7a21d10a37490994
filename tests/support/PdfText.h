#pragma once

#include <QList>
#include <QString>

// The words of a PDF with their boxes in points from the top left of the page, as
// pdftotext -bbox reads them.
struct PdfWord {
    int page = 0;
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

QList<PdfWord> ReadPdfWords(const QString& pdfPath, QString* error = nullptr);
constexpr double PointsPerMm = 72.0 / 25.4;
