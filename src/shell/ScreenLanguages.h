#pragma once

#include "platform/Database.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The screen texts shipped with the programs in the clubs' languages, and their loading into
// the second-language column the programs show: "other" of pclanguage (PLOMAR), "taal" of
// taal (Korvane). A text the club changed itself stays unless the club asks to overwrite it.
namespace ScreenLanguages
{

enum class Program { Plomar, Korvane };

// "en", "nl", "fr", "de".
QStringList Codes();
// "English", "Nederlands", "Français", "Deutsch".
QString Name(const QString& code);

using Texts = QList<QPair<int, QString>>;

// The shipped texts of a program in a language, by number (English: the program's built-in
// texts, english).
QMap<int, QString> Shipped(Program program, const Texts& english, const QString& code);

// The language the database's screen texts are in: the one most of the shown texts belong
// to ("en" when they are the program's own).
QString Current(Database& db, Program program, const Texts& english);

struct LoadReport {
    int changed = 0; // texts now in the language
    QList<int> kept; // numbers whose text the club changed itself and which stayed
    QString summary() const;
};

// Loads a language into the database's screen texts, in one transaction. English puts the
// built-in texts back (PLOMAR: the second column emptied; Korvane: the English column).
Status Load(Database& db, Program program, const Texts& english, const QString& code,
            bool overwriteOwn, LoadReport* report);

} // namespace ScreenLanguages
