#include "KorvaneSchema.h"

#include "ClubSchema.h"
#include "KorvaneTexts.h"

#include <functional>

namespace KorvaneSchema {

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
    return ClubSchema::CreateTable(db, QStringLiteral("combine"),
                                   {{"id", T::Long, 0, nullptr},
                                    {"naam", T::Text, 20, nullptr},
                                    {"l1", T::Long, 0, nullptr},
                                    {"l2", T::Long, 0, nullptr},
                                    {"l3", T::Long, 0, nullptr}});
}

Status EnsureTextTable(Database& db)
{
    if (db.hasTable(QStringLiteral("taal")))
        return Status::success(); // its texts are the club's: never touched
    if (!db.transaction())
        return Status::failure(db.lastError());
    Status step = ClubSchema::CreateTable(
        db, QStringLiteral("taal"), {{"id", T::Long, 0, nullptr}, {"taal", T::Text, 50, nullptr}, {"eng", T::Text, 50, nullptr}});
    for (auto it = KorvaneScreenTexts().cbegin(); step && it != KorvaneScreenTexts().cend(); ++it)
        step = db.exec(QStringLiteral("INSERT INTO taal (id, taal, eng) VALUES (?, ?, ?)"), {it->first, it->second, it->second});
    if (!step) {
        db.rollback();
        return step;
    }
    return db.commit() ? Status::success() : Status::failure(db.lastError());
}

Status CreateTables(Database& db)
{
    const std::function<Status(Database&)> steps[] = {CreateBaseTables, EnsureCombineTable, EnsureTextTable};
    for (const auto& step : steps) {
        const Status done = step(db);
        if (!done)
            return done;
    }
    return Status::success();
}

Database OpenKorvaneDatabase(const DatabaseLocation& where, QString* error)
{
    return ClubSchema::OpenOwnDatabase(where, QStringLiteral("liefhebber"), QStringLiteral("a Korvane database"),
                                       CreateTables, error);
}

} // namespace KorvaneSchema
