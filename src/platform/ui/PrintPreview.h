#pragma once

#include <functional>

class QPrinter;
class QString;
class QWidget;

using PrintJob = std::function<void(QPrinter*)>;

// Shows the pages in a preview; from there the user prints them on a printer of the
// system or into a PDF file.
void PreviewAndPrint(QWidget* parent, const PrintJob& job);
// Prints straight into a PDF file.
bool PrintToPdf(const QString& path, const PrintJob& job);
