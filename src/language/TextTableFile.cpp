/*
 * Writes the texts of one typed field of the language table as a firmware source file.
 * GenerateTextTable checks the field and the file name, and refuses to write over the database
 * file or its log. It matches the typed field against the table's real field names, then reads
 * every row in id order. Each text is escaped and encoded into a quoted line ending in \0. Problem
 * ids are collected across all rows, so a single failure lists all of them, and only a text that
 * passes every check is written in one piece.
 */
#include "language/TextTableFile.h"

#include "platform/FilePlace.h"
#include "platform/junior/AnsiText.h"
#include "shell/ValueText.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStandardPaths>

namespace TextTableFile
{

QString DefaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("uk"));
}

QString PathFor(const QString& folder, const QString& typedName)
{
    // For example, the folder plus "  spaans " gives the path ".../spaans.txt".
    return QDir(folder).filePath(typedName.trimmed() + QStringLiteral(".txt"));
}

Status GenerateTextTable(Database& db, const QString& typedField, const QString& path)
{
    // The name check looks at the path's base name, so a path that is only ".txt" fails here.
    if (typedField.trimmed().isEmpty() || QFileInfo(path).completeBaseName().trimmed().isEmpty())
        return Status::failure(QStringLiteral("Type the field and the name of the file first."));
    // Never over the database or its log, whatever else the texts hold.
    if (db.location().kind == DatabaseLocation::Kind::SqliteFile &&
        FilePlace::IsDatabaseFile(path, db.location().path))
        return Status::failure(
            QStringLiteral("%1 is the database itself (or its log): no file was written.")
                .arg(QFileInfo(path).absoluteFilePath()));
    // The field as the table spells it: a typed name is never put into the statement.
    QString field;
    // Matching ignores case. The statement gets the table's own spelling, lowercased and passed
    // through the dialect's id, and never the typed text. If several fields match, the last one is
    // used.
    for (const QString& f : db.fieldNames(QStringLiteral("language"))) {
        if (f.compare(typedField.trimmed(), Qt::CaseInsensitive) == 0)
            field = db.dialect().id(f.toLower());
    }
    if (field.isEmpty())
        return Status::failure(
            QStringLiteral("The table of clock texts has no field %1: no file was written.")
                .arg(typedField.trimmed()));

    QSqlQuery q;
    QString error;
    // Column 1 of the result is the chosen field, and column 0 is the id that is used to name
    // problem rows.
    if (!db.select(q, QStringLiteral("SELECT id, %1 FROM language ORDER BY id").arg(field), {},
                   &error))
        return Status::failure(QStringLiteral("The clock texts cannot be read: ") + error);
    const QByteArray crlf("\r\n");
    QByteArray text = QByteArrayLiteral("code uc Teksten[String_Ruimte] = {") + crlf;
    int rows = 0;
    QStringList unwritable;
    QStringList controls;
    while (q.next()) {
        ++rows;
        QString bad;
        const QString stored = q.value(1).toString().trimmed();
        // A string of the firmware's source: a quote or backslash escaped, so a text never
        // ends the string and turns into code.
        QString escaped;
        // A quote or a backslash gets a backslash in front of it. For example, Say "hi" becomes
        // Say \"hi\".
        for (const QChar c : stored) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        // Compares the stored text with itself after control characters are removed, so any tab or
        // line break marks the row's id.
        if (RemoveControlChars(stored) != stored)
            controls << QString::number(q.value(0).toInt());
        // Each text becomes one line. For example, RACE becomes "RACE\0" followed by CR LF. The
        // escaped text is what gets encoded, so bad names the characters that the code page lacks.
        text += '"' + AnsiText::Encode(escaped, &bad) + QByteArrayLiteral("\\0\"") + crlf;
        if (!bad.isEmpty())
            unwritable << QStringLiteral("%1 (%2)").arg(q.value(0).toInt()).arg(bad);
    }
    text += QByteArrayLiteral("};") + crlf;
    // The checks run only after every row has been read, in this order: empty table, control
    // characters, characters the clock cannot show.
    if (rows == 0)
        return Status::failure(
            QStringLiteral("The table of clock texts is empty: no file was written."));
    if (!controls.isEmpty())
        return Status::failure(
            QStringLiteral("These texts hold control characters (a tab, a line break); no file was "
                           "written:\n\n") +
            controls.join(QStringLiteral(", ")));
    if (!unwritable.isEmpty())
        return Status::failure(
            QStringLiteral(
                "These texts hold characters the clock cannot show; no file was written:\n\n") +
            unwritable.join(QLatin1Char('\n')));

    // Any failure from WriteWhole is passed on with its message, plus a note that no file was
    // written.
    const Status written = FilePlace::WriteWhole(path, text, &db);
    if (!written)
        return Status::failure(written.message + QStringLiteral(" No file was written."));
    return Status::success();
}

} // namespace TextTableFile
