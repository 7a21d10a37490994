#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

// Shared value functions and the key filter of the text boxes, used by both programs.

// The separator the locale writes in "0.0": its second character.
ushort DecimalSeparatorOf(const QLocale& locale);
// Character code of the user's decimal separator, 44 (comma) or 46 (point): the one of the
// program's locale (the system's, unless QLocale::setDefault chose another).
ushort DecimalSeparator();

// Filters one typed key by the directives of a mask ("/N ", "/> ", "/DP2 ", ...). The key
// code may be changed (capitals, the apostrophe becomes an acute accent) or set to 0 when
// refused. selectedLength is the number of selected characters in the box. Only keys above
// 31 are passed here; control keys are never filtered.
bool CheckMask(const QString& text, const QString& mask, ushort& keyCode, int selectedLength);

// The value trimmed of spaces, or defaultText when it is Null or blank.
QString NullText(const QVariant& value, const QString& defaultText = QString());

// A field value or typed text as a number, following the user's decimal separator:
// with a point the leading number of the text is read; with a comma the whole text must be
// a number in that convention (anything else gives 0).
float NumberValue(const QVariant& value);

// Rounds half to even, as the conversion to an integer of the stored values always did.
int RoundToInt(double value);

// Trims the text of spaces in place; true when a character other than 0-9 remains.
bool HasNonDigit(QString& text);

// Removes the characters of code 0 to 10 (tab and line feed among them); CR stays.
QString StripControlChars(const QString& text);

// The text without any control character (codes 0 to 31 and Delete, 127): what a typed or
// pasted text may bring into a record.
QString RemoveControlChars(const QString& text);

QString RemoveSpaces(const QString& text);

// Trims spaces only (tabs and other blanks stay), as the stored texts were always trimmed.
QString TrimSpaces(const QString& text);

// A value as a message quotes it: in quotes, cut to its first max characters ("...") so a
// huge field never fills the screen.
QString Quoted(const QString& value, int max = 40);

// A number with its word: "1 pigeon", "2 pigeons".
QString Counted(int n, const QString& one, const QString& many);
