#pragma once

#include "platform/Database.h"

#include <QStringList>

class QWidget;

// A program that starts on a new database and finds the older program's Access file offers
// to bring it over: a question, the import with its progress, and what came over.
// Returns true when the import was made.
bool OfferAccessImport(QWidget* parent, Database& db, const QString& accessFile,
                       const QStringList& tables, const QString& ownTable, const QString& program);
