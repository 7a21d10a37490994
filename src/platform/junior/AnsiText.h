#pragma once

#include <QByteArray>
#include <QString>

// Text on the clock's line: one byte per character in the Windows ANSI code page of the
// clubs (Windows-1252), as the clocks store and show it.
namespace AnsiText
{

// True when the code page has the character.
bool Has(QChar c);
// The bytes of a text; a character the code page lacks becomes '?' and is named in
// unmappable (each once), so the caller can refuse or report it.
QByteArray Encode(const QString& text, QString* unmappable = nullptr);
QString Decode(const QByteArray& bytes);
// The characters of a text that the code page lacks (each once), or "".
QString Unmappable(const QString& text);

} // namespace AnsiText
