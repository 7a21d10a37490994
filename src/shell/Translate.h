#pragma once

#include <QString>
#include <QVariant>

class Database;

// The screen text with a number from table pclanguage of the club database: the second
// language when it is filled in, else the default text, else a single space.
QString Translate(int id);
// The same on a given database (the programs use ModPLOMAR::ClubDb).
QString Translate(Database& db, int id);
// A control's Tag holds the number of its caption.
QString TranslateTag(const QVariant& tag);

// The texts are read once and kept; whoever changes table pclanguage calls this so that
// windows opened afterwards show the new texts.
void InvalidateTranslations();
