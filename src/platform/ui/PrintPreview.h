#pragma once

#include "platform/Printer.h"

class QWidget;

// Shows the pages in a preview; from there the user prints them on a printer of the
// system or into a PDF file.
void PreviewAndPrint(QWidget* parent, const PrintJob& job);
