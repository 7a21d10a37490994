/*
 * Deletes a fancier after a yes/no question that names the combines he is in. CombinesOf supplies
 * those names for the question. On Yes, one transaction runs LeaveCombines, then deletes his
 * pigeons, then deletes his record. The first failing step, or a failed commit, rolls everything
 * back.
 */
#include "shell/FancierDeletion.h"

#include "platform/MessageBox.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QSqlQuery>

QStringList CombinesOf(Database& db, int fancierId)
{
    QStringList names;
    QSqlQuery q;
    if (db.select(
            q,
            QStringLiteral("SELECT naam FROM combine WHERE l1 = ? OR l2 = ? OR l3 = ? ORDER BY id"),
            {fancierId, fancierId, fancierId})) {
        // A combine whose name is null is listed as a single blank.
        while (q.next())
            names << NullText(q.value(0), QStringLiteral(" "));
    }
    return names;
}

Status LeaveCombines(Database& db, int fancierId)
{
    QList<QVariantList> updates;
    QSqlQuery q;
    QString error;
    if (!db.select(
            q,
            QStringLiteral("SELECT id, l1, l2, l3 FROM combine WHERE l1 = ? OR l2 = ? OR l3 = ?"),
            {fancierId, fancierId, fancierId}, &error))
        return Status::failure(error);
    // Each update is collected first and only run after the select has been read to its end.
    while (q.next()) {
        QVariantList places;
        for (int i = 1; i <= 3; ++i) {
            // Empty places and this fancier's place are dropped, and the rest keep their order.
            // For example, l1=5, l2=7, l3=9 with fancier 7 becomes 5, 9, 0.
            if (q.value(i).toInt() > 0 && q.value(i).toInt() != fancierId)
                places << q.value(i).toInt();
        }
        while (places.size() < 3)
            places << 0;
        // The combine id goes last to match the WHERE id = ? parameter.
        updates << places + QVariantList{q.value(0)};
    }
    for (const QVariantList& values : updates) {
        const Status moved = db.exec(
            QStringLiteral("UPDATE combine SET l1 = ?, l2 = ?, l3 = ? WHERE id = ?"), values);
        if (!moved)
            return moved;
    }
    return Status::success();
}

bool DeleteFancier(Database& db, int fancierId, QString* error)
{
    QString prompt = Translate(db, 69) + QStringLiteral(" ?");
    const QStringList combines = CombinesOf(db, fancierId);
    if (!combines.isEmpty())
        prompt += QStringLiteral("\n\nHe leaves the combine %1.")
                      .arg(combines.join(QStringLiteral(", ")));
    if (!AskYesNo(prompt, Translate(db, 1)))
        return false;
    // Both go or neither does: a fancier must not lose his pigeons and stay behind.
    Status done = db.transaction() ? Status::success() : Status::failure(db.lastError());
    if (done)
        done = LeaveCombines(db, fancierId);
    if (done)
        done = db.exec(QStringLiteral("DELETE FROM pigeons WHERE fancier = ?"), {fancierId});
    if (done)
        done = db.exec(QStringLiteral("DELETE FROM fanciers WHERE id = ?"), {fancierId});
    // Commit is only tried when every step succeeded. When the commit itself fails, done is still
    // true, so the reason comes from db.lastError().
    if (!done || !db.commit()) {
        const QString why = done ? db.lastError() : done.message;
        db.rollback();
        if (error)
            *error = why.isEmpty() ? QStringLiteral("The database refused the deletion.") : why;
        return false;
    }
    return true;
}
