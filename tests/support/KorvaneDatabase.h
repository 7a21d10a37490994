#pragma once

#include "korvane/KorvaneStart.h"
#include "platform/Database.h"
#include "platform/Status.h"
#include "shell/Translate.h"

#include <QDate>
#include <memory>

// Korvane's database opened through its start-up, with the screen texts its window shows.
class KorvaneDatabase
{
public:
    ~KorvaneDatabase() { Db.close(); }

    // Opens the database at location (what was open closes first).
    Status Start(const QString& location)
    {
        Db.close();
        m_texts = std::make_unique<ScreenTexts>(Db, ScreenTexts::Table::Taal);
        return KorvaneStart::Open(location, &Db);
    }
    QString Translate(int n) const { return m_texts ? m_texts->text(n) : QString(); }
    void ForgetTexts()
    {
        if (m_texts)
            m_texts->forget();
    }
    KorvaneStart::EntryStart EntryDefaults(const QDate& today = QDate::currentDate()) const
    {
        return KorvaneStart::EntryDefaults(Translate(31), today);
    }

    Database Db;

private:
    std::unique_ptr<ScreenTexts> m_texts;
};
