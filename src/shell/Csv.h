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
namespace Csv {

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
bool Read(const QByteArray& bytes, QList<Row>* rows, QString* error);

} // namespace Csv
