#include "PrintPreview.h"

#include "FilePlace.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "Printer.h"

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

bool PrintToPdf(const QString& path, const PrintJob& job)
{
    // Where it is named, never through a link there, and whole or not at all: printed beside
    // it first, then put in its place.
    if (!FilePlace::Check(path))
        return false;
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString partial =
        target + QStringLiteral(".%1.partial").arg(QCoreApplication::applicationPid());
    {
        QPrinter printer(QPrinter::HighResolution);
        SetUpPdfOutput(printer, partial);
        job(&printer);
    }
    if (QFileInfo(partial).size() <= 0 || ::rename(QFile::encodeName(partial).constData(),
                                                   QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        return false;
    }
    return true;
}
