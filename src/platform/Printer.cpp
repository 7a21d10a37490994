/*
 * Draws text onto a QPrinter in millimetres, with a QPainter that the first PrintAt or NewPage
 * begins and that EndDoc or the destructor ends. PrintAt places each text by its alignment and
 * moves a shared cursor (m_x, m_y), either to the next line or just past the text. PrintToPdf lets
 * a job print into a side file named after the process id, and renames it over the target only
 * when something was written.
 */
#include "platform/Printer.h"

#include "platform/FilePlace.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <cstdio>

Printer::Printer(QPrinter* device) : m_device(device) {}

Printer::~Printer()
{
    EndDoc();
}

bool Printer::ensureStarted()
{
    // Once begin has failed, every later call returns at once without printing.
    if (m_failed || !m_device)
        return false;
    if (m_painter && m_painter->isActive())
        return true;
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_device)) {
        m_painter.reset();
        m_failed = true;
        return false;
    }
    return true;
}

double Printer::toDevice(double mm) const
{
    // Example: at 1200 dpi, 10 mm is 10 × 1200 / 25.4 ≈ 472.4 device units.
    return mm * m_device->resolution() / 25.4;
}

double Printer::toMillimetres(double device) const
{
    return device * 25.4 / m_device->resolution();
}

double Printer::pageWidth() const
{
    return m_device ? m_device->pageLayout().paintRect(QPageLayout::Millimeter).width() : 0;
}

double Printer::pageHeight() const
{
    return m_device ? m_device->pageLayout().paintRect(QPageLayout::Millimeter).height() : 0;
}

void Printer::PrintAt(double x, double y, const QString& text, bool underline, bool bold,
                      bool italic, int size, const QString& fontName, int alignment, int newLine,
                      std::optional<QColor> colour)
{
    if (!ensureStarted())
        return;
    // The font is rebuilt on every call, so styles do not carry over; a size of 0 or less keeps
    // the font's default point size.
    m_font = QFont(fontName);
    m_font.setUnderline(underline);
    m_font.setBold(bold);
    m_font.setItalic(italic);
    if (size > 0)
        m_font.setPointSize(size);
    m_painter->setFont(m_font);
    m_painter->setPen(colour.value_or(QColor(Qt::black)));

    m_y = y;
    const QFontMetricsF metrics(m_font, m_device);
    const double width = toMillimetres(metrics.horizontalAdvance(text));
    // 0 puts the left edge at x, 1 the right edge, 2 the centre: a 30 mm text at x = 100 with
    // alignment 2 starts at 85.
    switch (alignment) {
    case 0:
        m_x = x;
        break;
    case 1:
        m_x = x - width;
        break;
    case 2:
        m_x = x - width / 2;
        break;
    default:
        break; // stays where the previous print left it
    }
    // The ascent is added in device units so that y names the text's top edge, not its baseline.
    m_painter->drawText(QPointF(toDevice(m_x), toDevice(m_y) + metrics.ascent()), text);
    // Any nonzero newLine moves the cursor to the left edge, one line height lower.
    if (newLine != 0) {
        m_x = 0;
        m_y += toMillimetres(metrics.height());
    } else {
        m_x += width;
    }
}

void Printer::NewPage()
{
    if (!ensureStarted())
        return;
    m_device->newPage();
    m_x = 0;
    m_y = 0;
}

void Printer::EndDoc()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
}

void SetUpPdfOutput(QPrinter& printer, const QString& path, double marginMm)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm),
                           QPageLayout::Millimeter);
}

bool PrintToPdf(const QString& path, const PrintJob& job)
{
    // Where it is named, never through a link there, and whole or not at all: printed beside
    // it first, then put in its place.
    if (!FilePlace::Check(path))
        return false;
    // The partial file sits beside the target, so the rename stays on one file system and replaces
    // the target in one step.
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString partial =
        target + QStringLiteral(".%1.partial").arg(QCoreApplication::applicationPid());
    {
        QPrinter printer(QPrinter::HighResolution);
        SetUpPdfOutput(printer, partial);
        job(&printer);
    }
    // A missing or empty partial file, or a failed rename, removes the partial file and leaves the
    // target as it was.
    if (QFileInfo(partial).size() <= 0 || ::rename(QFile::encodeName(partial).constData(),
                                                   QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        return false;
    }
    return true;
}
