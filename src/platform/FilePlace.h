#pragma once

#include "Status.h"

#include <QByteArray>
#include <QString>

// Files the programs write where the user named them: in the folder named, never through a
// link standing at the name (a link planted in a shared folder would send the file elsewhere).
namespace FilePlace {

// Whether a file may be written at path: its folder exists and the name is not a link.
Status Check(const QString& path);

// The bytes into path, whole or not at all, after Check.
Status WriteWhole(const QString& path, const QByteArray& bytes);

} // namespace FilePlace
