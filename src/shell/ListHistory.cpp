#include "shell/ListHistory.h"

#include "shell/PigeonLists.h"
#include "shell/ValueText.h"

#include <QDateTime>
#include <QSqlQuery>

namespace ListHistory
{

namespace
{

// The pigeon fields a kept list carries, in the order both tables are written.
const QString kFields =
    QStringLiteral("fancier, country, year, band, sex, color, elcode, \"delete\", "
                   "volring, security");

const QString kCompared = QStringLiteral("country, year, band, sex, color, elcode, volring");

int newestGeneration(Database& db, int fancierId)
{
    return db
        .scalar(QStringLiteral("SELECT max(generation) FROM listhistory WHERE fancier = ?"),
                {fancierId})
        .toInt();
}

// Whether the fancier's stored list and a kept generation hold the same rows, each as often
// (compared by the database: no list is read into the program).
bool sameRows(Database& db, int fancierId, int generation, bool* ok)
{
    // Each list grouped once; then what either holds that the other does not.
    const QVariant differing = db.scalar(
        QStringLiteral(
            "WITH s AS (SELECT %1, count(*) AS n FROM pigeons WHERE fancier = ? GROUP BY %1), "
            "k AS (SELECT %1, count(*) AS n FROM listhistory WHERE fancier = ? AND generation = ? "
            "GROUP BY %1) "
            "SELECT (SELECT count(*) FROM (SELECT * FROM s EXCEPT SELECT * FROM k) AS a) + "
            "(SELECT count(*) FROM (SELECT * FROM k EXCEPT SELECT * FROM s) AS b)")
            .arg(kCompared),
        {fancierId, fancierId, generation});
    *ok = differing.isValid();
    return *ok && differing.toInt() == 0;
}

Status trim(Database& db, int fancierId)
{
    QSqlQuery q;
    if (!db.select(q,
                   QStringLiteral("SELECT DISTINCT generation FROM listhistory WHERE fancier = ? "
                                  "ORDER BY generation DESC"),
                   {fancierId}))
        return Status::failure(db.lastError());
    int seen = 0;
    int oldestKept = 0;
    while (q.next() && seen < Kept) {
        oldestKept = q.value(0).toInt();
        ++seen;
    }
    if (seen < Kept)
        return Status::success();
    q.finish();
    return db.exec(QStringLiteral("DELETE FROM listhistory WHERE fancier = ? AND generation < ?"),
                   {fancierId, oldestKept});
}

// The stored list as a new generation, unless it is empty or the same as the newest one.
Status keep(Database& db, int fancierId)
{
    const Status locked = LockFancier(db, fancierId);
    if (!locked)
        return locked;
    const QVariant rows =
        db.scalar(QStringLiteral("SELECT count(*) FROM pigeons WHERE fancier = ?"), {fancierId});
    if (!rows.isValid())
        return Status::failure(db.lastError());
    if (rows.toInt() == 0)
        return Status::success();
    const int newest = newestGeneration(db, fancierId);
    if (newest > 0) {
        bool ok = false;
        const bool same = sameRows(db, fancierId, newest, &ok);
        if (!ok)
            return Status::failure(db.lastError());
        if (same)
            return Status::success();
    }
    const int generation = newest + 1; // the fancier's own count: his saves take turns
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return db.exec(QStringLiteral("INSERT INTO listhistory (generation, saved, %1) "
                                  "SELECT ?, ?, %1 FROM pigeons WHERE fancier = ?")
                       .arg(kFields),
                   {generation, now, fancierId});
}

} // namespace

Status LockFancier(Database& db, int fancierId)
{
    // SQLite: the transaction holds the whole database already.
    if (!db.dialect().locksRows())
        return Status::success();
    QString error;
    QSqlQuery q;
    if (!db.select(q, QStringLiteral("SELECT id FROM fanciers WHERE id = ? FOR UPDATE"),
                   {fancierId}, &error))
        return Status::failure(error);
    return Status::success();
}

Status KeepCurrent(Database& db, int fancierId)
{
    return keep(db, fancierId);
}

Status Settle(Database& db, int fancierId)
{
    const int newest = newestGeneration(db, fancierId);
    if (newest == 0)
        return Status::success();
    bool ok = false;
    const bool same = sameRows(db, fancierId, newest, &ok);
    if (!ok)
        return Status::failure(db.lastError());
    if (same) {
        const Status dropped =
            db.exec(QStringLiteral("DELETE FROM listhistory WHERE fancier = ? AND generation = ?"),
                    {fancierId, newest});
        if (!dropped)
            return dropped;
    }
    return trim(db, fancierId);
}

QList<SavedList> Lists(Database& db, int fancierId, QString* error)
{
    QList<SavedList> lists;
    QSqlQuery q;
    if (!db.select(q,
                   QStringLiteral("SELECT generation, max(saved), count(*), "
                                  "sum(CASE WHEN length(trim(elcode)) = 8 THEN 1 ELSE 0 END) "
                                  "FROM listhistory WHERE fancier = ? GROUP BY generation "
                                  "ORDER BY generation DESC"),
                   {fancierId}, error))
        return lists;
    while (q.next())
        lists << SavedList{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(),
                           q.value(3).toInt()};
    return lists;
}

Status Restore(Database& db, int fancierId, int generation)
{
    // The kept list is read first, then put back through the list door like every other
    // list: the one it replaces is kept in turn, and a chip another fancier has taken since
    // is refused, with nothing changed.
    const PigeonLists::Table& t = PigeonLists::Table::Plomar();
    QSqlQuery q;
    QString error;
    if (!db.select(
            q,
            QStringLiteral(
                "SELECT country, year, band, sex, elcode, color, \"delete\", volring, security "
                "FROM listhistory WHERE fancier = ? AND generation = ?"),
            {fancierId, generation}, &error))
        return Status::failure(error);
    QList<PigeonLists::Pigeon> rows;
    while (q.next()) {
        rows << PigeonLists::Pigeon{
            q.value(0).toString(),
            q.value(1).toString(),
            q.value(2).toString(),
            q.value(3).toString(),
            NullText(q.value(4), QString()),
            {{QStringLiteral("color"), q.value(5)},
             {QStringLiteral("delete"), q.value(6)},
             {QStringLiteral("volring"), q.value(7)},
             {QStringLiteral("security"), q.value(8)}},
            QStringLiteral("pigeon %1 of the kept list").arg(rows.size() + 1)};
    }
    q.finish();
    if (rows.isEmpty())
        return Status::failure(QStringLiteral("There is no such earlier list of this fancier."));
    return PigeonLists::Replace(db, t, fancierId, rows);
}

QString Describe(const SavedList& list)
{
    return QStringLiteral("%1, %2 with an El. band, replaced on %3")
        .arg(Counted(list.pigeons, QStringLiteral("pigeon"), QStringLiteral("pigeons")))
        .arg(list.linked)
        .arg(list.saved);
}

} // namespace ListHistory
