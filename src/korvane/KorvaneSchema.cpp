#include "KorvaneSchema.h"

#include "ClubSchema.h"

namespace KorvaneSchema {

Status CreateTables(Database& db)
{
    using T = SqlDialect::FieldType;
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
        {QStringLiteral("combine"),
         {{"id", T::Long, 0, nullptr},
          {"naam", T::Text, 20, nullptr},
          {"l1", T::Long, 0, nullptr},
          {"l2", T::Long, 0, nullptr},
          {"l3", T::Long, 0, nullptr}}},
        {QStringLiteral("taal"),
         {{"id", T::Long, 0, nullptr}, {"taal", T::Text, 50, nullptr}, {"eng", T::Text, 50, nullptr}}},
    };
    for (const auto& [name, fields] : tables) {
        const Status created = ClubSchema::CreateTable(db, name, fields);
        if (!created)
            return created;
    }
    return ClubSchema::TopUpBadges(db);
}

} // namespace KorvaneSchema
