#include "korvane/KorvaneSchema.h"

#include "korvane/KorvaneTexts.h"
#include "shell/ClubSchema.h"

#include <functional>

namespace KorvaneSchema
{

using T = SqlDialect::FieldType;

Status CreateBaseTables(Database& db)
{
    const QList<QPair<QString, QList<ClubSchema::FieldSpec>>> tables = {
        {QStringLiteral("liefhebber"),
         {{"id", T::AutoId, 0, nullptr},
          {"naam", T::Text, 0, nullptr},
          {"adres", T::Text, 0, nullptr},
          {"gemeente", T::Text, 0, nullptr},
          {"licentie", T::Text, 0, nullptr}}},
        {QStringLiteral("ringen"),
         {{"liefhebber", T::Long, 0, nullptr},
          {"land", T::Text, 0, nullptr},
          {"jaar", T::Text, 0, nullptr},
          {"ring", T::Text, 0, nullptr},
          {"geslacht", T::Text, 0, nullptr},
          {"elbadge", T::Text, 0, nullptr}}},
        {QStringLiteral("badges"), {{"id", T::Long, 0, nullptr}, {"badge", T::Text, 10, nullptr}}},
    };
    for (const auto& [name, fields] : tables) {
        const Status created = ClubSchema::CreateTable(db, name, fields);
        if (!created)
            return created;
    }
    // The badge grid changes rows in place: the club's five are there from the start.
    return ClubSchema::TopUpBadges(db);
}

Status EnsureCombineTable(Database& db)
{
    const Status made = ClubSchema::CreateTable(db, QStringLiteral("combine"),
                                                {{"id", T::Long, 0, nullptr},
                                                 {"naam", T::Text, 20, nullptr},
                                                 {"l1", T::Long, 0, nullptr},
                                                 {"l2", T::Long, 0, nullptr},
                                                 {"l3", T::Long, 0, nullptr}});
    return made ? ClubSchema::EnsureUniqueIds(db, QStringLiteral("combine")) : made;
}

Status EnsureTextTable(Database& db)
{
    Status step = ClubSchema::CreateTable(db, QStringLiteral("taal"),
                                          {{"id", T::Long, 0, nullptr},
                                           {"taal", T::Text, 50, nullptr},
                                           {"eng", T::Text, 50, nullptr}});
    // A text the table lacks is filled in; the club's own texts are never touched.
    if (step)
        step = ClubSchema::FillMissingTexts(
            db, QStringLiteral("taal"), KorvaneScreenTexts(), [&db](int id, const QString& text) {
                return db.exec(QStringLiteral("INSERT INTO taal (id, taal, eng) VALUES (?, ?, ?)"),
                               {id, text, text});
            });
    return step;
}

Status CreateTables(Database& db)
{
    const std::function<Status(Database&)> steps[] = {
        CreateBaseTables, EnsureCombineTable, EnsureTextTable, [](Database& db) {
            return ClubSchema::EnsureChipIndex(db, QStringLiteral("ringen"),
                                               QStringLiteral("elbadge"),
                                               QStringLiteral("liefhebber"));
        }};
    for (const auto& step : steps) {
        const Status done = step(db);
        if (!done)
            return done;
    }
    return Status::success();
}

Database OpenKorvaneDatabase(const DatabaseLocation& where, QString* error)
{
    // 'KORV' in the file's header; before it, every Korvane database had these tables.
    const ClubSchema::DatabaseKind korvane{
        QStringLiteral("a Korvane database"),
        0x4B4F5256,
        {QStringLiteral("liefhebber"), QStringLiteral("ringen"), QStringLiteral("badges")},
        {{QStringLiteral("liefhebber"), {QStringLiteral("id"), QStringLiteral("naam")}},
         {QStringLiteral("ringen"),
          {QStringLiteral("liefhebber"), QStringLiteral("ring"), QStringLiteral("elbadge")}}}};
    return ClubSchema::OpenOwnDatabase(where, korvane, CreateTables, error);
}

} // namespace KorvaneSchema
