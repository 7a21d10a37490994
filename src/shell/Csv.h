#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// Comma-separated text as spreadsheets write and open it: UTF-8 with a byte-order mark, a
// header row, CR LF line ends, fields quoted when they hold a separator, a quote, a line
// break, a tab or spaces at either end. A cell a spreadsheet would run as a formula ("=",
// "+", "-", "@", tab or CR first) is written with an apostrophe in front, which Read takes
// off again.
namespace Csv
{

// The separator a spreadsheet of this locale expects: ";" where the decimal separator is a
// comma, "," elsewhere.
QChar LocaleSeparator();

QByteArray Write(const QList<QStringList>& rows, QChar separator);

// The rows of a file; the separator (";", "," or a tab) is taken from the first line. With
// line numbers of the file, as a spreadsheet counts them (a quoted field may span lines).
struct Row {
    int line = 0;
    QStringList fields;
};
// How the file's bytes are text: Unicode is UTF-8 (with or without its mark) or UTF-16 (with
// or without its mark, either byte order), told from the bytes; Ansi is the clubs' Windows
// code page (1252), for files a spreadsheet saved so.
enum class Encoding { Unicode, Ansi };
bool Read(const QByteArray& bytes, QList<Row>* rows, QString* error,
          Encoding encoding = Encoding::Unicode);
// Said when a file is not Unicode: how to read it as ANSI.
extern const QString AnsiHint;

} // namespace Csv
