#include "FancierDeletion.h"

#include "MessageBox.h"
#include "Translate.h"

bool DeleteFancier(Database& db, int fancierId, QString* error)
{
    if (!AskYesNo(Translate(db, 69) + QStringLiteral(" ?"), Translate(db, 1)))
        return false;
    // Both go or neither does: a fancier must not lose his pigeons and stay behind.
    db.transaction();
    Status done = db.exec(QStringLiteral("DELETE FROM pigeons WHERE fancier = ?"), {fancierId});
    if (done)
        done = db.exec(QStringLiteral("DELETE FROM fanciers WHERE id = ?"), {fancierId});
    if (!done || !db.commit()) {
        db.rollback();
        if (error)
            *error = done.message;
        return false;
    }
    return true;
}
