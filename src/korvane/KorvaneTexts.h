#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The English screen texts a new Korvane database starts with, by number.
const QList<QPair<int, QString>>& KorvaneScreenTexts();
