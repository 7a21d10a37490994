#pragma once

// What the Valdar send and receive tests share: the transfer form on a test database, the emulated
// Valdar clock and the records it received.
#include "Emulator.h"
#include "Fixtures.h"
#include "TestDatabase.h"
#include "korvane/KorvaneSchema.h"
#include "platform/MessageBox.h"
#include "shell/ListHistory.h"
#include "shell/Translate.h"
#include "transfer/ValdarRecords.h"
#include "transfer/ValdarTransfer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

namespace ValdarSupport
{
struct Lines : TransferView {
    QStringList statuses;
    int progress = -1;
    void SetStatus(const QString& text) override { statuses << text; }
    void SetProgress(int percent) override { progress = percent; }
};

inline QJsonObject stored(QTemporaryDir& dir)
{
    QFile file(dir.filePath("memory.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value("valdar").toObject();
}

// A clock memory holding what the Valdar dialogue stored.
inline void writeValdarMemory(QTemporaryDir& dir, const QJsonObject& valdar)
{
    QFile memory(dir.filePath("memory.json"));
    if (!memory.open(QIODevice::WriteOnly))
        qFatal("memory file");
    memory.write(QJsonDocument(QJsonObject{{"valdar", valdar}}).toJson());
}

inline QStringList texts(const QJsonValue& array)
{
    QStringList all;
    for (const QJsonValue& v : array.toArray())
        all << v.toString();
    return all;
}
} // namespace ValdarSupport

using namespace ValdarSupport;

class ValdarFixture : public QObject
{
    Q_OBJECT
protected Q_SLOTS:
    void init();

protected:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TransferForm> m_form;
};

inline void ValdarFixture::init()
{
    m_form.reset();
    m_db.reset();
    m_db = std::make_unique<TestDatabase>();
    // The club's five badges (blank rows are no badges and are not sent).
    QVERIFY(m_db->db().exec("UPDATE badges SET badge = id * 11"));
    m_form = std::make_unique<TransferForm>(m_db->db(), TransferNames::Plomar(),
                                            [](int n) { return Translate(n); });
}
