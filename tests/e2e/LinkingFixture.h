#pragma once

// What the linking tests share: chips read at the emulated antenna into a pigeon grid, and the
// linking window on a test database.
#include "Emulator.h"
#include "Fixtures.h"
#include "PdfText.h"
#include "TestDatabase.h"
#include "linking/ChipLinking.h"
#include "linking/ClockLink.h"
#include "linking/PigeonGrid.h"
#include "linking/PigeonList.h"
#include "linking/ui/LinkingWindow.h"
#include "platform/MessageBox.h"
#include "shell/ChosenFancier.h"
#include "shell/ListHistory.h"
#include "shell/Settings.h"
#include "shell/Translate.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace LinkingSupport
{
inline QString chipsFile(QTemporaryDir& dir, const QStringList& chips)
{
    QFile file(dir.filePath("chips.txt"));
    file.open(QIODevice::WriteOnly);
    file.write(chips.join('\n').toLatin1() + '\n');
    return file.fileName();
}

// What the status line said, line by line.
struct StatusLines : ClockView {
    QStringList lines;
    void SetStatus(const QString& text) override { lines << text; }
};

// Rows of (federation band, El. band).
inline void fill(PigeonGrid& grid, const QList<QPair<QString, QString>>& rows)
{
    grid.SetRows(int(rows.size()) + 1);
    for (int r = 1; r <= rows.size(); ++r) {
        grid.setCell(r, 0, QString::number(r));
        if (!rows[r - 1].first.isEmpty()) {
            grid.setCell(r, 1, "BE");
            grid.setCell(r, 2, "25");
        }
        grid.setCell(r, 3, rows[r - 1].first);
        grid.setCell(r, 6, rows[r - 1].second);
    }
}

inline void addPigeon(Database& db, int fancier, const QString& band, const QString& elcode)
{
    QVERIFY(db.exec(
        "INSERT INTO pigeons (fancier, country, year, band, elcode) VALUES (?, 'BE', '25', ?, ?)",
        {fancier, band, elcode}));
}

inline QStringList storedBands(Database& db, int fancier)
{
    QSqlQuery q;
    db.select(q, "SELECT band, elcode FROM pigeons WHERE fancier = ? ORDER BY band", {fancier});
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + "|" + q.value(1).toString();
    return rows;
}

inline QString fancierRecord(const QByteArray& licence, const QString& name)
{
    return QString::fromLatin1(licence + (name.toLatin1() + QByteArray(25, ' ')).left(25) +
                               QByteArray(67, ' '));
}

} // namespace LinkingSupport

using namespace LinkingSupport;

class LinkingFixture : public QObject
{
    Q_OBJECT
protected Q_SLOTS:
    void init();

protected:
    // The antenna's runs on the emulated port, stopped by m_stop (a Cancel).
    ChipLinking::LinkResult single(PigeonGrid& grid)
    {
        ClockLink antenna({1, false}, [this] { return m_stop; });
        return ChipLinking::SingleBand(antenna, grid, m_status);
    }
    ChipLinking::LinkResult multiple(PigeonGrid& grid)
    {
        ClockLink antenna({1, false}, [this] { return m_stop; });
        return ChipLinking::MultipleBands(antenna, grid, m_status);
    }
    // The clock type the settings hold.
    void setClockType(int type)
    {
        SettingsRow row = ReadSettings(m_db->db());
        row.protocol = type;
        QVERIFY(SaveSettings(m_db->db(), row));
    }

    std::unique_ptr<TestDatabase> m_db;
    StatusLines m_status;
    ChosenFancier m_chosen;
    bool m_stop = false;
};

inline void LinkingFixture::init()
{
    m_db.reset(); // the old one closes the program's database: gone before the new opens
    m_db = std::make_unique<TestDatabase>();
    m_status.lines.clear();
    m_chosen.id = 1;
    m_stop = false;
}
