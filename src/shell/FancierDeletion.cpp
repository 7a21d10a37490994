#include "FancierDeletion.h"

#include "MessageBox.h"
#include "Translate.h"

bool DeleteFancier(Database& db, int fancierId, QString* error)
{
    if (!AskYesNo(Translate(db, 69) + QStringLiteral(" ?"), Translate(db, 1)))
        return false;
    // Both go or neither does: a fancier must not lose his pigeons and stay behind.
    Status done = db.transaction() ? Status::success() : Status::failure(db.lastError());
    if (done)
        done = db.exec(QStringLiteral("DELETE FROM pigeons WHERE fancier = ?"), {fancierId});
    if (done)
        done = db.exec(QStringLiteral("DELETE FROM fanciers WHERE id = ?"), {fancierId});
    if (!done || !db.commit()) {
        const QString why = done ? db.lastError() : done.message;
        db.rollback();
        if (error)
            *error = why.isEmpty() ? QStringLiteral("The database refused the deletion.") : why;
        return false;
    }
    return true;
}
