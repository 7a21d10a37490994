/*
 * Holds what a clock download read and writes it to the club database. LeaveOutFaulty runs first:
 * it checks each fancier's pigeons with PigeonLists::Check and, after the user agrees, removes the
 * faulty ones from the download. Store then makes a backup if any list is replaced, opens one
 * transaction, reads the colours the replaced pigeons already had, adds the new fanciers and
 * replaces each fancier's list. It commits, or rolls back and resets the ids it gave. A pigeon's
 * owner is an index into the download's fanciers vector, so that vector's order must not change
 * between the two calls.
 */
#include "linking/ClockDownloadStore.h"

#include "linking/ClockConversation.h"
#include "platform/MessageBox.h"
#include "shell/Backups.h"
#include "shell/PigeonLists.h"
#include "shell/PigeonValues.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>

namespace ClockDownload
{

namespace
{

// Keys each of the fancier's current pigeons that has a non-empty colour by Band::Key. Store calls
// this before any list is replaced, because ReplaceWithin would remove the old rows.
Status coloursOf(Database& db, int fancierId, QHash<QString, QVariant>* colours)
{
    QSqlQuery q;
    QString error;
    if (!db.select(
            q, QStringLiteral("SELECT country, year, band, color FROM pigeons WHERE fancier = ?"),
            {fancierId}, &error))
        return Status::failure(error);
    while (q.next()) {
        if (!NullText(q.value(3)).isEmpty())
            colours->insert(
                Band::Key(q.value(0).toString(), q.value(1).toString(), q.value(2).toString()),
                q.value(3));
    }
    return Status::success();
}

// The pigeons of one fancier of the download, as the list door takes them.
QList<PigeonLists::Pigeon> listOf(const Download& download, int owner,
                                  const QHash<QString, QVariant>& colours)
{
    // Keeps only the pigeons whose owner index matches. The label counts over the whole download:
    // the clock's third pigeon is "pigeon 3 of the clock" even when it is this fancier's first.
    QList<PigeonLists::Pigeon> rows;
    for (size_t i = 0; i < download.pigeons.size(); ++i) {
        const Pigeon& p = download.pigeons[i];
        if (p.owner != owner)
            continue;
        // A clock that carries no colour (Omnira) keeps the one the pigeon had.
        const QVariant color =
            p.color.isNull() ? colours.value(Band::Key(p.country, p.year, p.band)) : p.color;
        // Joins the band parts into one text, for example country "NL", year "23", band "1234567",
        // sex "F" gives "NL23-1234567F".
        QVariantMap other{
            {QStringLiteral("volring"), p.country + p.year + QLatin1Char('-') + p.band + p.sex}};
        if (!color.isNull())
            other.insert(QStringLiteral("color"), color);
        rows << PigeonLists::Pigeon{p.country,
                                    p.year,
                                    p.band,
                                    p.sex,
                                    p.elcode,
                                    other,
                                    QStringLiteral("pigeon %1 of the clock").arg(i + 1)};
    }
    return rows;
}

} // namespace

bool LeaveOutFaulty(Database& db, Download& download)
{
    QStringList lines;
    std::vector<size_t> out;
    // For each fancier, rows is checked as a list, and at maps each row's position back to the
    // pigeon's index in the download.
    for (size_t f = 0; f < download.fanciers.size(); ++f) {
        QList<PigeonLists::Pigeon> rows;
        std::vector<size_t> at;
        for (size_t i = 0; i < download.pigeons.size(); ++i) {
            if (download.pigeons[i].owner == int(f)) {
                const Pigeon& p = download.pigeons[i];
                rows << PigeonLists::Pigeon{p.country,
                                            p.year,
                                            p.band,
                                            p.sex,
                                            p.elcode,
                                            {},
                                            QStringLiteral("pigeon %1 of the clock").arg(i + 1)};
                at.push_back(i);
            }
        }
        for (const PigeonLists::Fault& fault :
             PigeonLists::Check(db, PigeonLists::Table::Plomar(), download.fanciers[f].id, &rows)) {
            lines << fault.text;
            // A fault with no row still adds a line but names no pigeon to leave out.
            if (fault.row >= 0)
                out.push_back(at[size_t(fault.row)]);
        }
    }
    if (lines.isEmpty())
        return true;
    // The number of pigeons that would remain if every faulty one were left out.
    const int left = int(download.pigeons.size() - out.size());
    // The user is refused without a question only when every pigeon is faulty and every fault
    // names a pigeon.
    if (left == 0 && out.size() == size_t(lines.size())) {
        ClockConversation::Refuse(
            QStringLiteral("None of the clock's %1 can be stored:\n\n%2\n\nNothing was stored.")
                .arg(Counted(int(download.pigeons.size()), QStringLiteral("pigeon"),
                             QStringLiteral("pigeons")))
                .arg(lines.mid(0, 20).join(QLatin1Char('\n'))));
        return false;
    }
    // If any fault names no pigeon, this returns false without asking, because the || stops before
    // AskYesNo. Otherwise No from the user also returns false.
    if (out.size() < size_t(lines.size()) ||
        !AskYesNo(
            QStringLiteral(
                "%1 of the clock's %2 cannot be stored:\n\n%3\n\nStore the other %4 without them? "
                "No stores nothing.")
                .arg(int(out.size()))
                .arg(Counted(int(download.pigeons.size()), QStringLiteral("pigeon"),
                             QStringLiteral("pigeons")))
                .arg(lines.mid(0, 20).join(QLatin1Char('\n')))
                .arg(Counted(left, QStringLiteral("pigeon"), QStringLiteral("pigeons"))),
            Translate(49)))
        return false;
    // Sorting, then erasing from the highest index down, keeps the lower indices valid. For
    // example, out {5, 2} becomes {2, 5}, and index 5 is erased before index 2.
    std::sort(out.begin(), out.end());
    for (auto it = out.rbegin(); it != out.rend(); ++it)
        download.pigeons.erase(download.pigeons.begin() + std::ptrdiff_t(*it));
    download.leftOut = int(out.size());
    return true;
}

Status Store(Database& db, Download& download)
{
    // A backup is made only when at least one fancier's pigeons are to be replaced.
    bool replaces = false;
    for (const Fancier& f : download.fanciers)
        replaces = replaces || f.replacePigeons;
    QString made;
    if (replaces) {
        const Status copied = Backups::AutomaticBackup(db, QStringLiteral("download"), &made);
        if (!copied)
            return Status::failure(
                QStringLiteral("The automatic copy of the database could not be made, so nothing "
                               "was replaced: ") +
                copied.message);
    }
    if (!db.transaction())
        return Status::failure(db.lastError());
    Status step = Status::success();
    // Holds one map per fancier index; the map stays empty for fanciers whose list is not
    // replaced.
    std::vector<QHash<QString, QVariant>> colours(download.fanciers.size());
    for (size_t i = 0; step && i < download.fanciers.size(); ++i) {
        if (download.fanciers[i].replacePigeons)
            step = coloursOf(db, download.fanciers[i].id, &colours[i]);
    }
    for (size_t i = 0; step && i < download.fanciers.size(); ++i) {
        Fancier& f = download.fanciers[i];
        // An id of 0 means the fancier is new. The row is inserted from newRecord with actief set
        // to true, and the new id is written back into the download.
        if (f.id == 0) {
            QString error;
            const QVariant id =
                db.insertReturningId(QStringLiteral("INSERT INTO fanciers (licence, name, sort, "
                                                    "adress, zip, city, kxx, kyy, actief) "
                                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                     f.newRecord + QVariantList{true}, &error);
            if (!id.isValid()) {
                step = Status::failure(error);
                break;
            }
            f.id = id.toInt();
        }
        step = PigeonLists::ReplaceWithin(db, PigeonLists::Table::Plomar(), f.id,
                                          listOf(download, int(i), colours[i]));
    }
    // When commit fails, the database's last error gives the reason. When an earlier step failed,
    // its own message is used.
    if (!step || !db.commit()) {
        const QString why = step ? db.lastError() : step.message;
        db.rollback();
        Backups::Discard(made);
        // The inserts were rolled back, so each fancier that was new gets id 0 again and the
        // download can be stored again.
        for (Fancier& f : download.fanciers) {
            if (!f.newRecord.isEmpty())
                f.id = 0;
        }
        return Status::failure(why);
    }
    return Status::success();
}

} // namespace ClockDownload
