#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class Database;

// The screen texts of one database, read once and kept until forget(): PLOMAR's table
// pclanguage (the second language when it is filled in, else the default text, else a single
// space) or Korvane's table taal ("....." for a number it lacks).
class ScreenTexts
{
public:
    enum class Table { Pclanguage, Taal };
    explicit ScreenTexts(Database& db, Table table = Table::Pclanguage);

    QString text(int id) const;
    // Whoever changes the table calls this, so that windows opened afterwards show the new
    // texts.
    void forget() { m_loaded = false; }
    Database& db() const { return m_db; }

    // The texts PLOMAR's windows show: the start-up installs those of the club database for
    // as long as the program runs, as Qt installs a program's translators. nullptr removes
    // them (a program without them shows blanks).
    static void Install(ScreenTexts* texts);
    static ScreenTexts* Installed();

private:
    Database& m_db;
    Table m_table;
    mutable bool m_loaded = false;
    mutable QHash<int, QString> m_texts;
};

// The installed screen text with this number.
QString Translate(int id);
// The same from a given database: the installed texts when they are that database's.
QString Translate(Database& db, int id);
// A control's Tag holds the number of its caption.
QString TranslateTag(const QVariant& tag);
// The installed texts are read again when next asked.
void InvalidateTranslations();
