/*
 * Asks whether to bring the older program's Access file into the new database, opens it, runs
 * AccessImport::Import under an application-modal busy dialog, and reports what came over. A
 * refusal, a failed open or a failed import each end in false (the last two after a warning); only
 * a finished import returns true.
 */
#include "shell/ui/ImportOffer.h"

#include "platform/GuardedAccessFile.h"
#include "platform/MessageBox.h"
#include "shell/AccessImport.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>

bool OfferAccessImport(QWidget* parent, Database& db, const QString& accessFile,
                       const QStringList& tables, const QString& ownTable, const QString& program)
{
    const QString shown = QDir::toNativeSeparators(accessFile);
    if (!AskYesNo(
            QStringLiteral(
                "%1 starts on a new database, and the older program's file %2 is here. Bring its "
                "fanciers, pigeons and texts over into the new database?")
                .arg(program, shown),
            program))
        return false;
    QString error;
    // On failure the result is empty and error holds the reason shown to the user.
    auto access = GuardedAccessFile::open(accessFile, &error);
    if (!access) {
        MsgBox(error + QStringLiteral("\n\nThe new database stays empty."), MsgButtons::Ok,
               MsgIcon::Warning, program);
        return false;
    }
    // A range of 0 to 0 makes the dialog a busy indicator without percentage, and the empty cancel
    // text gives it no cancel button.
    QProgressDialog progress(QStringLiteral("Reading %1...").arg(shown), QString(), 0, 0, parent);
    progress.setWindowTitle(program);
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.show();
    // Lets the dialog paint before the import takes over the thread; the progress callback repeats
    // this for each table update.
    QApplication::processEvents();
    AccessImport::Report report;
    const Status imported = AccessImport::Import(
        *access, db, tables, ownTable, &report, [&](const QString& table, int rows) {
            progress.setLabelText(QStringLiteral("%1: %2 rows").arg(table).arg(rows));
            QApplication::processEvents();
        });
    progress.close();
    if (!imported) {
        MsgBox(imported.message + QStringLiteral("\n\nThe new database stays empty."),
               MsgButtons::Ok, MsgIcon::Warning, program);
        return false;
    }
    // The message names the Access file's version next to the import report's summary.
    MsgBox(QStringLiteral("From %1 (%2):\n\n%3").arg(shown, access->version(), report.summary()),
           MsgButtons::Ok, MsgIcon::Information, program);
    return true;
}
