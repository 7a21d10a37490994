/*
 * Reads the shipped screen texts of each language and writes them into the database's text table,
 * choosing between two layouts by Program: pclanguage with its separate "other" column, or taal
 * with one text column. Shipped supplies the maps that both Current and Load compare against;
 * English comes from the caller's built-in list, the other languages from resource files of
 * tab-separated number and text. Current scores each language by how many of its texts the
 * database shows. Load updates existing rows inside one transaction, leaves texts the club wrote
 * unless asked to overwrite them, and fills a LoadReport.
 */
#include "shell/ScreenLanguages.h"

#include <QFile>
#include <QSqlQuery>

namespace ScreenLanguages
{

namespace
{

QString prefix(Program program)
{
    return program == Program::Plomar ? QStringLiteral("plomar") : QStringLiteral("korvane");
}

} // namespace

QStringList Codes()
{
    return {QStringLiteral("en"), QStringLiteral("nl"), QStringLiteral("fr"), QStringLiteral("de")};
}

QString Name(const QString& code)
{
    static const QMap<QString, QString> names = {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("nl"), QStringLiteral("Nederlands")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")}};
    return names.value(code);
}

QMap<int, QString> Shipped(Program program, const Texts& english, const QString& code)
{
    QMap<int, QString> texts;
    // English is never read from a file: the caller's list is the source, and a repeated number
    // keeps its last text.
    if (code == QLatin1String("en")) {
        for (const auto& [id, text] : english)
            texts.insert(id, text);
        return texts;
    }
    QFile file(QStringLiteral(":/screentexts/%1-%2.txt").arg(prefix(program), code));
    // A missing or unreadable resource gives an empty map, which Load turns into a failure
    // message.
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int tab = int(line.indexOf('\t'));
        // Lines without a tab, or starting with one, are skipped; a number that does not parse
        // becomes key 0. The text is trimmed, which also drops a trailing carriage return.
        if (tab > 0)
            texts.insert(line.left(tab).toInt(), QString::fromUtf8(line.mid(tab + 1)).trimmed());
    }
    return texts;
}

QString Current(Database& db, Program program, const Texts& english)
{
    QMap<int, QString> shown;
    QSqlQuery q;
    const bool plomar = program == Program::Plomar;
    // For taal the text column is selected twice so the loop below reads columns 1 and 2 alike; a
    // failed select reports English.
    if (!db.select(q, plomar ? QStringLiteral("SELECT id, \"default\", other FROM pclanguage")
                             : QStringLiteral("SELECT id, taal, taal FROM taal")))
        return QStringLiteral("en");
    while (q.next()) {
        const QString other = q.value(2).toString().trimmed();
        // Only the first row with a number counts; the shown text is "other" when filled in, else
        // the default text.
        if (!shown.contains(q.value(0).toInt()))
            shown.insert(q.value(0).toInt(),
                         other.isEmpty() ? q.value(1).toString().trimmed() : other);
    }
    QString best = QStringLiteral("en");
    int bestCount = -1;
    for (const QString& code : Codes()) {
        const QMap<int, QString> texts = Shipped(program, english, code);
        int same = 0;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            same += shown.value(it.key()) == it.value();
        // Strictly greater, so on a tie the earlier code in Codes() stays, English first; starting
        // bestCount at -1 makes the first language always taken.
        if (same > bestCount) {
            best = code;
            bestCount = same;
        }
    }
    return best;
}

QString LoadReport::summary() const
{
    QString text = QStringLiteral("%1 texts now in the language.").arg(changed);
    if (!kept.isEmpty()) {
        QStringList numbers;
        for (int n : kept)
            numbers << QString::number(n);
        text += QStringLiteral(" %1 the club changed itself stayed as they were (%2); load with "
                               "overwrite to replace "
                               "them too.")
                    .arg(kept.size())
                    .arg(numbers.join(QStringLiteral(", ")));
    }
    return text;
}

Status Load(Database& db, Program program, const Texts& english, const QString& code,
            bool overwriteOwn, LoadReport* report)
{
    *report = LoadReport();
    if (!Codes().contains(code))
        return Status::failure(QStringLiteral("There are no texts in \"%1\": choose one of %2.")
                                   .arg(code, Codes().join(QStringLiteral(", "))));
    const QMap<int, QString> wanted = Shipped(program, english, code);
    if (wanted.isEmpty())
        return Status::failure(
            QStringLiteral("The texts in %1 are missing from this program.").arg(Name(code)));
    // Every text shipped for a number, in any language: a stored text that is none of them
    // was written by the club.
    QMap<int, QStringList> anyShipped;
    // Collected before the transaction, reading each language's resource once.
    for (const QString& c : Codes()) {
        const QMap<int, QString> texts = Shipped(program, english, c);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            anyShipped[it.key()] << it.value();
    }
    const bool plomar = program == Program::Plomar;
    const QString select = plomar ? QStringLiteral("SELECT id, other FROM pclanguage")
                                  : QStringLiteral("SELECT id, taal FROM taal");
    // The reads and updates below run inside db.inTransaction; the first failed update returns its
    // Status and stops the loop.
    return db.inTransaction([&]() -> Status {
        QMap<int, QString> stored;
        QSqlQuery q;
        QString error;
        if (!db.select(q, select, {}, &error))
            return Status::failure(error);
        while (q.next()) {
            if (!stored.contains(q.value(0).toInt()))
                stored.insert(q.value(0).toInt(), q.value(1).toString().trimmed());
        }
        // finish() releases the select's result before the updates are executed.
        q.finish();
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            if (!stored.contains(it.key()))
                continue; // the start fills in a missing number (in English)
            const QString now = stored.value(it.key());
            // A blank stored text never counts as the club's own; a text matching a shipped one in
            // any language does not either, so switching from French to Dutch replaces the French
            // texts.
            const bool own = !now.isEmpty() && !anyShipped.value(it.key()).contains(now);
            if (own && !overwriteOwn) {
                report->kept << it.key();
                continue;
            }
            // PLOMAR shows "other" when it holds a text: English empties it again.
            const QVariant text =
                plomar && code == QLatin1String("en") ? QVariant(QString()) : QVariant(it.value());
            const Status put =
                db.exec(plomar ? QStringLiteral("UPDATE pclanguage SET other = ? WHERE id = ?")
                               : QStringLiteral("UPDATE taal SET taal = ? WHERE id = ?"),
                        {text, it.key()});
            if (!put)
                return put;
            // Counts every row updated, including one whose text was already the same.
            ++report->changed;
        }
        return Status::success();
    });
}

} // namespace ScreenLanguages
