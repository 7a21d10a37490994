/*
 * Shared support for the clock upload and download tests. Helpers build the emulated clock's
 * memory file, fixed-width fancier records and pigeon objects, and read back stored pigeon rows
 * and the payloads the clock received. The fixture's init gives every test a fresh TestDatabase,
 * port 1, a cleared stop flag and a decimal separator setting. Each transfer wrapper then builds a
 * ClockLink on that port whose cancel check reads m_stop, and passes club(), so a test can send
 * storage to another database by setting m_other.
 */
#pragma once

// What the Update Clock and Read Clock tests share: the emulated clock's memory, the records it
// received, the rows stored, and the conversations on its port.
#include "Emulator.h"
#include "Fixtures.h"
#include "OtherWriter.h"
#include "TestDatabase.h"
#include "linking/ClockLink.h"
#include "linking/ClockTransfer.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "platform/MessageBox.h"
#include "shell/ClubSchema.h"
#include "shell/ListHistory.h"
#include "shell/Translate.h"
#include "shell/ValueText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace ClockTransferSupport
{

// A ClockView that records every status line and the last fancier shown, so tests can assert on
// what a transfer reported; onStatus lets a test act at the moment a given status appears.
struct RecordingView : ClockView {
    QStringList statuses;
    int shown = 0;
    std::function<void(const QString&)> onStatus;
    void SetStatus(const QString& text) override
    {
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    int fancier = 0; // the fancier a download stored and showed
    void ShowFancier(int fancierId) override
    {
        ++shown;
        fancier = fancierId;
    }
};

inline QString hex(const QByteArray& bytes)
{
    // Upper-case hex with a space between bytes, so bytes 0x0a and 0x1b give "0A 1B".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The payloads received with a given command code (hex, as "51").
inline QStringList receivedWith(const Emulator& clock, const QString& code)
{
    QStringList found;
    for (const QString& p : clock.received()) {
        // Keeps a payload only when its third space-separated field equals the code.
        if (p.section(' ', 2, 2) == code)
            found << p;
    }
    return found;
}

inline void addPigeon(Database& db, int fancier, const QVariant& elcode, const QVariant& country,
                      const QVariant& year, const QVariant& band, const QVariant& sex,
                      const QVariant& color)
{
    if (!db.exec("INSERT INTO pigeons (fancier, elcode, country, year, band, sex, color) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {fancier, elcode, country, year, band, sex, color}))
        qFatal("fixture pigeon");
}

inline QString fancierRecord(const QByteArray& licence, const QString& name)
{
    // The licence is padded with NUL bytes to 8 bytes, then the name is padded or cut to exactly
    // 25 characters: "Jan" becomes "Jan" followed by 22 spaces.
    QByteArray r = licence + QByteArray(8 - licence.size(), '\0');
    r += (name.toLatin1() + QByteArray(25, ' ')).left(25);
    // Fixed address, postcode, town and two numeric fields follow, each already padded with blanks
    // to its field width.
    r += QByteArray("Dorp 9                   ") + "8900  " + QByteArray("Ieper               ") +
         "12.5    " + "3       ";
    return QString::fromLatin1(r);
}

inline QString memoryFile(QTemporaryDir& dir, const QStringList& fanciers,
                          const QJsonArray& pigeons, const QString& clock = "Omnira")
{
    QFile file(dir.filePath("memory.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QJsonObject{{"clock", clock},
                                         {"fanciers", QJsonArray::fromStringList(fanciers)},
                                         {"pigeons", pigeons}})
                   .toJson());
    return file.fileName();
}

inline QJsonObject pigeon(int fancier, const QString& elcode, const QString& band,
                          const QString& sex = "F", const QString& colour = "BLA ")
{
    // Every pigeon gets number 1, country "BE " and year "25"; sex and colour default to "F" and
    // "BLA ".
    return {{"fancier", fancier}, {"number", 1},  {"elcode", elcode}, {"country", "BE "},
            {"year", "25"},       {"band", band}, {"sex", sex},       {"colour", colour}};
}

inline QStringList storedPigeons(Database& db, int fancier)
{
    QSqlQuery q;
    // ORDER BY rowid keeps insertion order, so the list shows pigeons in the order a download
    // stored them.
    db.select(
        q,
        "SELECT elcode, country, year, band, sex, color, volring FROM pigeons WHERE fancier = ? "
        "ORDER BY rowid",
        {fancier});
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        // All seven columns joined with '|', a NULL column becoming an empty string.
        for (int i = 0; i < 7; ++i)
            cells << q.value(i).toString();
        rows << cells.join('|');
    }
    return rows;
}
} // namespace ClockTransferSupport

using namespace ClockTransferSupport;

class ClockTransferFixture : public QObject
{
    Q_OBJECT
protected Q_SLOTS:
    void init();

protected:
    // The conversations on the emulated clock's port, stopped by m_stop (a Cancel).
    ClockLink link()
    {
        // The lambda reads m_stop on each check, so a test can cancel a transfer that is already
        // running by setting it.
        return ClockLink(m_port, [this] { return m_stop; });
    }
    bool upload(const UploadSettings& settings, ClockView& view)
    {
        ClockLink l = link();
        return UpdateClock(club(), l, settings, view);
    }
    bool readOmnira(ClockView& view)
    {
        ClockLink l = link();
        return ReadOmniraClock(club(), l, view);
    }
    bool readFleety(ClockView& view)
    {
        ClockLink l = link();
        return ReadFleetyClock(club(), l, view);
    }
    bool checkOmnira(int fancierId, ClockView& view, QStringList* differences)
    {
        ClockLink l = link();
        return CheckOmniraClock(club(), l, fancierId, view, differences);
    }
    // The database the conversations store to: the test's, or another one a test opens.
    Database& club() { return m_other ? *m_other : m_db->db(); }
    // When set, transfers store to this database instead of the test's; init clears it before each
    // test.
    Database* m_other = nullptr;
    ClockLink::Port m_port;
    bool m_stop = false;
    std::unique_ptr<TestDatabase> m_db;
};

inline void ClockTransferFixture::init()
{
    m_other = nullptr;
    // The old database is released before the new one is made, so the two are never open at once.
    m_db.reset();
    m_db = std::make_unique<TestDatabase>();
    m_port = {1, false};
    m_stop = false;
    UseDecimalSeparator(46);
}
