// The linking window's list: leaving it unsaved, Update Database, the kept lists and the
// spreadsheet files.
#include "linking/ui/LinkingWindow.h"

#include "linking/ChipLinking.h"
#include "linking/ListExchange.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "platform/FilePlace.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "records/ui/FancierSearch.h"
#include "shell/Settings.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"
#include "shell/ui/Captions.h"
#include "shell/ui/KeyMask.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// Loads the list now stored for the shown fancier into a scratch grid only to count its pigeons
// for the question; the window's own grid is left as it is. The Save, Discard or Cancel answer
// decides what saveList does next.
MsgAnswer LinkingWindow::askChangedElsewhere()
{
    PigeonGrid stored;
    LoadPigeonList(m_db, m_shownFancier, stored);
    return AskSaveDiscard(
        QStringLiteral("The stored list of this fancier was changed elsewhere (on another PC or in "
                       "another window) after this window loaded it; it now holds %1.\n\n"
                       "Save: this window's list goes over it (the stored one is kept and can be "
                       "restored).\nDiscard: this window's changes are dropped and the stored list "
                       "is shown.\nCancel: nothing is saved; the window stays as it is.")
            .arg(Counted(int(contentOf(stored).size()), QStringLiteral("pigeon"),
                         QStringLiteral("pigeons"))),
        Translate(47));
}

bool LinkingWindow::hasUnsavedChanges() const
{
    // Compares the grid's cell text with the snapshot taken at load or last save, so edits that
    // are undone by hand count as no change. With no fancier shown (id 0) nothing is ever unsaved.
    return m_shownFancier != 0 && gridContent() != m_loadedContent;
}

bool LinkingWindow::confirmLeavingList()
{
    if (!hasUnsavedChanges())
        return true;
    // Callers about to replace or leave the list call this first, and true means they may go on.
    // Save returns whatever saveList returns, so a refused or failed save keeps the user where he
    // is. Cancel or a closed box returns false.
    switch (AskSaveDiscard(
        QStringLiteral("The pigeon list of this fancier has changes that are not stored.\n"
                       "Save them with Update Database first?"),
        Translate(47))) {
    case MsgAnswer::Save:
        return saveList();
    case MsgAnswer::Discard:
        return true;
    default:
        return false;
    }
}

// Update Database: the list is stored, shown as stored, and printed when that is wanted.
bool LinkingWindow::saveList()
{
    // The LinkedOnly rule leaves out rows that lack a chip or a complete federation band. For
    // example, 2 such rows make the question read "2 pigeons have …", and answering No stores
    // nothing.
    const int dropped = UnstoredRows(*m_grid);
    if (dropped > 0 &&
        !AskYesNo(QStringLiteral(
                      "%1 of the list %2 no electronic band or no complete federation band. "
                      "Only linked pigeons are stored (the clock takes no others), so %3 would "
                      "leave the list.\n\nSave the list without %4 ?")
                      .arg(Counted(dropped, QStringLiteral("pigeon"), QStringLiteral("pigeons")),
                           dropped == 1 ? QStringLiteral("has") : QStringLiteral("have"),
                           dropped == 1 ? QStringLiteral("it") : QStringLiteral("they"),
                           dropped == 1 ? QStringLiteral("it") : QStringLiteral("them")),
                  Translate(47)))
        return false;
    bool changedElsewhere = false;
    // The save is given m_loadedState, the stored list as this window loaded it. When the save is
    // refused and changedElsewhere is set, the user decides below instead of the other change
    // being lost silently.
    Status saved = UpdateDatabase(m_db, m_shownFancier, *m_grid, SaveRule::LinkedOnly,
                                  m_loadedState, &changedElsewhere);
    if (!saved && changedElsewhere) {
        switch (askChangedElsewhere()) {
        case MsgAnswer::Save:
            // This call passes no loaded state, so it goes over the list stored elsewhere, as the
            // user chose with Save.
            saved = UpdateDatabase(m_db, m_shownFancier,
                                   *m_grid); // over it, as the user said
            break;
        case MsgAnswer::Discard:
            // Discard shows the stored list again, but false is returned even when the reload
            // works. That keeps callers such as confirmLeavingList from going on as if the list
            // had been saved.
            if (reloadList())
                SetStatus(QStringLiteral(
                    "The stored list is shown again; this window's changes were dropped."));
            return false;
        default:
            SetStatus(QStringLiteral("Nothing was saved."));
            return false;
        }
    }
    if (!saved) {
        MsgBox(QStringLiteral("The pigeon list was not saved; the stored list is unchanged.\n\n") +
                   saved.message,
               MsgButtons::Ok, MsgIcon::Exclamation, Translate(47));
        return false;
    }
    // Reloading after the save refreshes the grid and both snapshots from what was stored, so
    // dropped unlinked rows vanish and the count below is the stored count. A failed reload still
    // returns true because the save happened.
    if (!reloadList())
        return true; // saved, but it cannot be shown: the window holds no fancier now
    const int stored = int(m_loadedContent.size());
    SetStatus(QStringLiteral("List saved: %1 stored.")
                  .arg(Counted(stored, QStringLiteral("pigeon"), QStringLiteral("pigeons"))));
    if (m_printAfterSave->isChecked() &&
        AskYesNo(Translate(61) + QStringLiteral(" ?"), Translate(60))) {
        const QStringList header = {m_header[0]->text(), m_header[1]->text(), m_header[2]->text()};
        const PigeonGrid& grid = *m_grid;
        // The print callback refers to header and grid by reference, so it must run before
        // saveList returns.
        m_print([&header, &grid](QPrinter* device) {
            Printer printer(device);
            PrintPigeonList(printer, header, grid);
        });
    }
    return true;
}

void LinkingWindow::restoreList()
{
    if (m_chosen.id == 0) {
        MsgBox(Translate(56), MsgButtons::Ok, MsgIcon::Warning, Translate(57));
        return;
    }
    QString error;
    // An empty result with no error means no earlier list is kept; with an error, the kept lists
    // could not be read. Either way the user is not asked about unsaved changes for nothing.
    const QList<ListHistory::SavedList> lists = ListHistory::Lists(m_db, m_shownFancier, &error);
    if (lists.isEmpty()) {
        MsgBox(error.isEmpty()
                   ? QStringLiteral("There is no earlier list of this fancier to restore.")
                   : QStringLiteral("The earlier lists cannot be read:\n\n") + error,
               MsgButtons::Ok, MsgIcon::Information, m_cmdRestore->text());
        return;
    }
    if (!confirmLeavingList())
        return;
    const int generation = m_chooseList(lists);
    // 0 from the chooser means no list was picked, so nothing is restored.
    if (generation == 0)
        return;
    const Status restored = ListHistory::Restore(m_db, m_shownFancier, generation);
    if (!restored) {
        MsgBox(QStringLiteral("The list was not restored; the stored list is unchanged.\n\n") +
                   restored.message,
               MsgButtons::Ok, MsgIcon::Exclamation, m_cmdRestore->text());
        return;
    }
    // The restored list is reloaded from the store, which resets the unsaved-change snapshot; the
    // status counts its pigeons.
    if (reloadList())
        SetStatus(QStringLiteral("Earlier list restored: %1. The list it replaced is kept too.")
                      .arg(Counted(int(m_loadedContent.size()), QStringLiteral("pigeon"),
                                   QStringLiteral("pigeons"))));
}

void LinkingWindow::exportList()
{
    if (m_shownFancier == 0) {
        MsgBox(Translate(56), MsgButtons::Ok, MsgIcon::Warning, Translate(57));
        return;
    }
    // The file written is the grid as it stands, unsaved edits included; an empty path means the
    // user cancelled.
    const QString path = m_chooseFile(true);
    if (path.isEmpty())
        return;
    const Status written =
        FilePlace::WriteWhole(path, ListExchange::PigeonGridFile(*m_grid), &m_db);
    if (!written) {
        MsgBox(written.message, MsgButtons::Ok, MsgIcon::Warning, m_cmdExport->text());
        return;
    }
    SetStatus(QStringLiteral("The list was written to %1.").arg(QDir::toNativeSeparators(path)));
}

void LinkingWindow::importList()
{
    if (m_shownFancier == 0) {
        MsgBox(Translate(56), MsgButtons::Ok, MsgIcon::Warning, Translate(57));
        return;
    }
    // Importing replaces the grid's rows, so unsaved changes are settled before any file is
    // chosen.
    if (!confirmLeavingList())
        return;
    const QString path = m_chooseFile(false);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MsgBox(QStringLiteral("%1 cannot be read (%2).").arg(path, file.errorString()),
               MsgButtons::Ok, MsgIcon::Warning, m_cmdImport->text());
        return;
    }
    // The size is checked before readAll, so a file over ListExchange::MaxFileBytes is never read
    // into memory.
    if (file.size() > ListExchange::MaxFileBytes) {
        MsgBox(QStringLiteral(
                   "%1 holds %2 bytes; a list file holds at most %3. Nothing was taken from it.")
                   .arg(QDir::toNativeSeparators(path))
                   .arg(file.size())
                   .arg(ListExchange::MaxFileBytes),
               MsgButtons::Ok, MsgIcon::Warning, m_cmdImport->text());
        return;
    }
    const QByteArray bytes = file.readAll();
    auto checked = ListExchange::CheckPigeonList(m_db, m_shownFancier, bytes);
    // A file a spreadsheet saved in the clubs' ANSI code page: read so when the user says.
    if (checked.refused.size() == 1 && checked.refused.constFirst().contains(Csv::AnsiHint) &&
        AskYesNo(checked.refused.constFirst() +
                     QStringLiteral("\n\nRead it as ANSI (Windows-1252)?"),
                 m_cmdImport->text()))
        checked =
            ListExchange::CheckPigeonList(m_db, m_shownFancier, bytes, false, Csv::Encoding::Ansi);
    // One refused line rejects the whole file; the grid is filled only when every line passed the
    // check.
    if (!checked.refused.isEmpty()) {
        MsgBox(QStringLiteral("Nothing was taken from %1; mend these lines and import again:\n\n%2")
                   .arg(QDir::toNativeSeparators(path), checked.refused.join(QLatin1Char('\n'))),
               MsgButtons::Ok, MsgIcon::Warning, m_cmdImport->text());
        return;
    }
    // The rows go into the grid only and nothing is stored yet, so hasUnsavedChanges now reports
    // them until Update Database.
    ListExchange::FillPigeonGrid(m_db, *m_grid, checked.rows);
    SetStatus(QStringLiteral("%1 from the file are in the list: Update Database stores them.")
                  .arg(Counted(int(checked.rows.size()), QStringLiteral("pigeon"),
                               QStringLiteral("pigeons"))));
}
