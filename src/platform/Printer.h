#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;

// Text output on a page in millimetres, the way the printed lists are laid out:
// positions are measured from the top left of the printable area, and a text's top
// edge stands at its y.
class Printer
{
public:
    // Prints on the given device (the system printer, a PDF file or a preview);
    // the device must outlive this object.
    explicit Printer(QPrinter* device);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Errors of the device are swallowed: nothing is printed and nothing is reported.
    void PrintAt(double x, double y, const QString& text, bool underline, bool bold, bool italic,
                 int size, const QString& fontName, int alignment, int newLine,
                 std::optional<QColor> colour = std::nullopt);
    void NewPage();
    void EndDoc();

    double currentX() const { return m_x; }
    double currentY() const { return m_y; }
    // Size of the printable area in millimetres.
    double pageWidth() const;
    double pageHeight() const;

private:
    bool ensureStarted();
    double toDevice(double mm) const;
    double toMillimetres(double device) const;

    QPrinter* m_device;
    std::unique_ptr<QPainter> m_painter;
    bool m_failed = false;
    QFont m_font;
    double m_x = 0;
    double m_y = 0;
};

// Sets a printer up to write a PDF file with the given margins in millimetres.
void SetUpPdfOutput(QPrinter& printer, const QString& path, double marginMm = 10.0);

// What prints a document onto a printer (a preview, a PDF file, a printer of the system).
using PrintJob = std::function<void(QPrinter*)>;
// Prints straight into a PDF file: where it is named, never through a link there, and whole
// or not at all.
bool PrintToPdf(const QString& path, const PrintJob& job);
