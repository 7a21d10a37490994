/*
 * Reads and writes the one-row settings table, turning stored values into a SettingsRow and back.
 * Both directions pass port and protocol through ClampChoice and blank texts through NullText;
 * saving updates an existing row or inserts the first.
 */
#include "shell/Settings.h"

#include "shell/ValueText.h"

#include <QSqlQuery>

int ClampChoice(int value)
{
    // Anything outside 0 to 3, negatives included, becomes 0: 7 gives 0.
    return value >= 0 && value <= 3 ? value : 0;
}

SettingsRow ReadSettings(Database& db)
{
    SettingsRow row;
    QSqlQuery query;
    // A failed select and an empty table both give the defaults with exists false.
    if (!db.select(query,
                   QStringLiteral("SELECT com, protocol, clubid, club, converter FROM settings")) ||
        !query.next())
        return row;
    row.exists = true;
    // Stored as text or number alike: "2" and 2.0 both read as 2.
    row.com = ClampChoice(RoundToInt(NumberValue(query.value(0))));
    row.protocol = ClampChoice(RoundToInt(NumberValue(query.value(1))));
    row.clubId = NullText(query.value(2), QStringLiteral(" "));
    row.club = NullText(query.value(3), QStringLiteral(" "));
    row.clubAntenna = !query.value(4).isNull() && query.value(4).toBool();
    return row;
}

Status SaveSettings(Database& db, const SettingsRow& row)
{
    const QVariantList values = {ClampChoice(row.com), ClampChoice(row.protocol),
                                 NullText(row.clubId, QStringLiteral(" ")),
                                 NullText(row.club, QStringLiteral(" ")), row.clubAntenna};
    // The UPDATE has no WHERE, so every row in the table gets the values.
    const bool hasRow = db.scalar(QStringLiteral("SELECT count(*) FROM settings")).toInt() > 0;
    if (hasRow)
        return db.exec(QStringLiteral("UPDATE settings SET com = ?, protocol = ?, clubid = ?, "
                                      "club = ?, converter = ?"),
                       values);
    return db.exec(QStringLiteral("INSERT INTO settings (com, protocol, clubid, club, converter) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   values);
}
