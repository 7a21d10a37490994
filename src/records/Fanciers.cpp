#include "records/Fanciers.h"

#include "platform/MessageBox.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QSqlRecord>

namespace
{

const char* const kColumns =
    "id, licence, name, adress, zip, city, district, telephone, fax, email";

FancierRecord fromQuery(const QSqlQuery& q)
{
    FancierRecord r;
    r.id = q.value(0).toInt();
    QString* fields[] = {&r.licence,  &r.name,      &r.adress, &r.zip,  &r.city,
                         &r.district, &r.telephone, &r.fax,    &r.email};
    for (int i = 0; i < 9; ++i)
        *fields[i] = NullText(q.value(i + 1), QString());
    return r;
}

// Names hold an apostrophe as the key filter types it (the acute accent) or, when they came
// from elsewhere (the clock, an older database), as itself: a name search finds both.
const QChar kAcute(180);
const QString kNameMatch = QStringLiteral("replace(%1, ?, ?) ");

QString plainApostrophe(const QString& text)
{
    QString plain = text;
    plain.replace(kAcute, QLatin1Char('\''));
    return plain;
}

// A typed text as it is stored: control characters out, trimmed, " " when empty.
QString stored(const QString& typed)
{
    return NullText(RemoveControlChars(typed), QStringLiteral(" "));
}

} // namespace

void FancierList::Open(int wantedId)
{
    m_ids.clear();
    QSqlQuery q;
    if (m_db.select(q, QStringLiteral("SELECT id FROM fanciers WHERE actief = ? ORDER BY sort, id"),
                    {true})) {
        while (q.next())
            m_ids << q.value(0).toInt();
    }
    m_position = m_ids.isEmpty() ? -1 : 0;
    if (wantedId > 0) {
        const int found = int(m_ids.indexOf(wantedId));
        if (found >= 0)
            m_position = found;
    }
}

std::optional<FancierRecord> FancierList::current() const
{
    if (m_position < 0 || m_position >= m_ids.size())
        return std::nullopt;
    return LoadFancier(m_db, m_ids.at(m_position));
}

bool FancierList::MovePrevious()
{
    if (m_ids.isEmpty())
        return false;
    if (m_position <= 0) {
        m_position = 0;
        return false;
    }
    --m_position;
    return true;
}

bool FancierList::MoveNext()
{
    if (m_ids.isEmpty())
        return false;
    if (m_position >= m_ids.size() - 1) {
        m_position = int(m_ids.size()) - 1;
        return false;
    }
    ++m_position;
    return true;
}

std::optional<FancierRecord> LoadFancier(Database& db, int id)
{
    QSqlQuery q;
    if (!db.select(
            q, QStringLiteral("SELECT %1 FROM fanciers WHERE id = ?").arg(QLatin1String(kColumns)),
            {id}) ||
        !q.next())
        return std::nullopt;
    return fromQuery(q);
}

bool CheckDuplikaatLicence(Database& db, const QString& lic, int curr)
{
    QSqlQuery q;
    if (!db.select(q,
                   QStringLiteral("SELECT licence, id FROM fanciers WHERE licence = ? ORDER BY id"),
                   {lic}) ||
        !q.next())
        return true;
    return q.value(1).toInt() == curr;
}

QString OwnerPanelText(Database& db, const QString& licence)
{
    QSqlQuery q;
    if (!db.select(q,
                   QStringLiteral("SELECT licence, name, adress, zip, city FROM fanciers "
                                  "WHERE licence = ? ORDER BY id"),
                   {licence}) ||
        !q.next())
        return Translate(db, 17);
    const QString address =
        QStringList{TrimSpaces(q.value(2).toString()), TrimSpaces(q.value(3).toString()),
                    TrimSpaces(q.value(4).toString())}
            .join(QLatin1Char(' '));
    return Translate(db, 22) + QStringLiteral(" !") + QLatin1Char('\n') + q.value(0).toString() +
           QLatin1Char('\n') + TrimSpaces(q.value(1).toString()) + QLatin1Char('\n') + address;
}

namespace
{
bool sameRecord(const FancierRecord& a, const FancierRecord& b)
{
    return a.id == b.id && a.licence == b.licence && a.name == b.name && a.adress == b.adress &&
           a.zip == b.zip && a.city == b.city && a.district == b.district &&
           a.telephone == b.telephone && a.fax == b.fax && a.email == b.email;
}
} // namespace

int SaveFancier(Database& db, const FancierRecord& record, QString* error,
                const FancierRecord* loaded, bool* changedElsewhere)
{
    if (changedElsewhere)
        *changedElsewhere = false;
    const QVariantList values = {
        stored(record.licence),
        stored(record.name),
        stored(record.adress),
        stored(record.zip),
        stored(record.city),
        stored(record.district),
        stored(record.telephone),
        stored(record.fax),
        stored(record.email),
        NullText(RemoveSpaces(RemoveControlChars(record.name).toUpper()), QStringLiteral(" ")),
        true};

    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return 0;
    };
    if (!db.transaction())
        return fail(db.lastError());
    // The record as this window read it, or another PC's save is not overwritten unasked.
    if (loaded && record.id != 0) {
        QSqlQuery q;
        QString failure;
        const QString lock = db.dialect().forUpdate();
        if (!db.select(q,
                       QStringLiteral("SELECT %1 FROM fanciers WHERE id = ?%2")
                           .arg(QLatin1String(kColumns), lock),
                       {record.id}, &failure)) {
            db.rollback();
            return fail(failure);
        }
        if (!q.next() || !sameRecord(fromQuery(q), *loaded)) {
            q.finish();
            db.rollback();
            if (changedElsewhere)
                *changedElsewhere = true;
            return fail(QStringLiteral(
                "The stored record of this fancier was changed elsewhere (on another PC or in "
                "another window) after it was shown here; nothing was saved."));
        }
    }
    // Checked within the transaction: a save on another PC cannot slip in between.
    if (!CheckDuplikaatLicence(db, NullText(record.licence), record.id)) {
        db.rollback();
        return fail(Translate(db, 22));
    }
    QString failure;
    int id = record.id;
    if (id == 0) {
        const QVariant newId = db.insertReturningId(
            QStringLiteral(
                "INSERT INTO fanciers (licence, name, adress, zip, city, district, "
                "telephone, fax, email, sort, actief) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values, &failure);
        id = newId.isValid() ? newId.toInt() : 0;
    } else {
        const Status updated =
            db.exec(QStringLiteral(
                        "UPDATE fanciers SET licence = ?, name = ?, adress = ?, zip = ?, city = ?, "
                        "district = ?, telephone = ?, fax = ?, email = ?, sort = ?, actief = ? "
                        "WHERE id = ?"),
                    values + QVariantList{id});
        failure = updated.message;
        if (!updated)
            id = 0;
    }
    if (id != 0 && db.commit())
        return id;
    if (failure.isEmpty())
        failure = db.lastError();
    db.rollback();
    // A save on another PC that took the licence first (the database refuses the second).
    if (!CheckDuplikaatLicence(db, NullText(record.licence), record.id))
        failure = Translate(db, 22);
    return fail(failure);
}

int SearchByNameKey(Database& db, const QString& text)
{
    QSqlQuery q;
    const QString sql =
        QStringLiteral("SELECT licence, id, name, sort FROM fanciers WHERE %1%2 "
                       "ORDER BY sort, id")
            .arg(kNameMatch.arg(QStringLiteral("sort")), db.dialect().likePrefix(false));
    if (db.select(q, sql,
                  {QString(kAcute), QStringLiteral("'"),
                   SqlDialect::prefixPattern(plainApostrophe(text).toUpper())}) &&
        q.next())
        return q.value(1).toInt();
    Beep();
    MsgBox(Translate(db, 25) + QStringLiteral(" '") + text + QStringLiteral("' ") +
               Translate(db, 26) + QStringLiteral(" !"),
           MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Fancier-data"));
    return 0;
}

QSqlQuery SearchFanciers(Database& db, int mode, const QString& text)
{
    QString condition;
    QVariant value;
    QVariantList before; // values of placeholders ahead of the one compared
    switch (mode) {
    case 0:
        condition = QStringLiteral("licence ") + db.dialect().likePrefix(true);
        value = SqlDialect::prefixPattern(text);
        break;
    case 1:
        condition = kNameMatch.arg(QStringLiteral("name")) + db.dialect().likePrefix(true);
        before = {QString(kAcute), QStringLiteral("'")};
        value = SqlDialect::prefixPattern(plainApostrophe(text));
        break;
    default:
        condition = QStringLiteral("id = ?");
        value = double(NumberValue(text));
        break;
    }
    QSqlQuery q(db.handle());
    q.prepare(QStringLiteral("SELECT %1 FROM fanciers WHERE %2 ORDER BY sort, id")
                  .arg(QLatin1String(kColumns), condition));
    for (const QVariant& v : before)
        q.addBindValue(v);
    q.addBindValue(value);
    q.exec();
    return q;
}
