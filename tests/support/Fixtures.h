#pragma once

#include "platform/Database.h"

#include <QString>
#include <QStringList>

class QPushButton;
class QWidget;

// Puts a fancier straight into the database, as an earlier session would have left him.
void AddFancier(Database& db, int id, const QString& licence, const QString& name,
                bool active = true, const QString& city = QStringLiteral("Gent"));

// The messages shown so far, each as "prompt | title".
QStringList ShownMessages();

// The button of a window by its object name; a test without it cannot go on.
QPushButton* FindButton(QWidget& window, const QString& name);

// The program's locale made one whose decimal separator is this character: 44 (comma, Dutch),
// 46 (point, C); any other gives a locale with neither (Arabic).
void UseDecimalSeparator(ushort separator);
