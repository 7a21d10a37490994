#include "platform/ui/PrintPreview.h"

#include "platform/Printer.h"

#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>

void PreviewAndPrint(QWidget* parent, const PrintJob& job)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&job](QPrinter* target) { job(target); });
    preview.exec();
}
