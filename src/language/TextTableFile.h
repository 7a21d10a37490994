#pragma once

#include "platform/Database.h"

#include <QString>

// The clock texts as a source file for the clock's firmware: one initialiser of an array of
// bytes, every text ending in a zero byte, lines ending in CR LF.
namespace TextTableFile
{

// The folder the generator writes into: "uk" in the user's documents folder.
QString DefaultFolder();
// The file for a typed name: the folder, the trimmed name and ".txt".
QString PathFor(const QString& folder, const QString& typedName);

// The file's text from the texts of the typed field (the table's "spaans", say) in the order
// of the ids. Fails, writing nothing, when field or name is empty, the table lacks the field
// or holds no text, a text cannot be written in the clock's code page, the folder does not
// exist or the file cannot be written; a file is written whole or not at all.
Status GenerateTextTable(Database& db, const QString& typedField, const QString& path);

} // namespace TextTableFile
