#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The English screen texts a new club database starts with, by number.
const QList<QPair<int, QString>>& DefaultScreenTexts();
