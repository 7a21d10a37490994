#pragma once

// What the plomar-cli tests share: running the program on a test database, with or without the
// emulated clock.
#include "Emulator.h"
#include "PdfText.h"
#include "shell/ClubSchema.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>

namespace CliSupport
{
struct Run {
    int exitCode = -1;
    QString out, err;
};

// A club database of its own in a folder, with one fancier and two pigeons.
inline QString makeDatabase(const QString& folder, bool withPigeons = true)
{
    const QString path = QDir(folder).filePath("club.db");
    QString error;
    Database db = ClubSchema::OpenClubDatabase(DatabaseLocation::parse(path), &error);
    if (!db.isOpen())
        qFatal("%s", qPrintable(error));
    db.exec("INSERT INTO fanciers (id, licence, name, sort, adress, zip, city, actief) VALUES "
            "(1, '12345678', 'Jan Peeters', 'JANPEETERS', 'Dorp 1', '8900', 'Ieper', 1)");
    if (withPigeons)
        db.exec("INSERT INTO pigeons (fancier, country, year, band, sex, color, elcode) VALUES "
                "(1, 'BE', '25', '0001234567', 'F', 'BLA', '0A0B0C0D'), "
                "(1, 'BE', '25', '0001234568', ' ', 'RODE', '')");
    db.close();
    return path;
}

inline QStringList pigeons(const QString& path, int fancier)
{
    QString error;
    Database db = Database::open(DatabaseLocation::parse(path), &error);
    QSqlQuery q;
    db.select(q, "SELECT band, elcode FROM pigeons WHERE fancier = ? ORDER BY band", {fancier});
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + "|" + q.value(1).toString();
    q = QSqlQuery();
    db.close();
    return rows;
}

// A chips file for the emulated antenna with the one chip 0E0E0E0E0E.
inline QString oneChip(const QTemporaryDir& dir)
{
    QFile chips(dir.filePath("chips.txt"));
    if (!chips.open(QIODevice::WriteOnly))
        qFatal("chips file");
    chips.write("0E0E0E0E0E\n");
    return chips.fileName();
}

inline Run cli(const QStringList& arguments, int interruptAfterMs = -1)
{
    QProcess process;
    process.start(PLOMAR_CLI, arguments);
    process.waitForStarted();
    process.closeWriteChannel(); // no terminal, no standard input
    if (interruptAfterMs >= 0) {
        QTest::qWait(interruptAfterMs);
        ::kill(pid_t(process.processId()), SIGINT);
    }
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}
} // namespace CliSupport

using namespace CliSupport;

class CliFixture : public QObject
{
    Q_OBJECT
};
