/*
 * Small helpers the window tests share: they seed fanciers, read back the message boxes shown and
 * fetch buttons, stopping the test with qFatal when a step cannot be done.
 */
#include "Fixtures.h"

#include "platform/MessageBox.h"

#include <QLocale>
#include <QPushButton>
#include <QtTest>

void AddFancier(Database& db, int id, const QString& licence, const QString& name, bool active,
                const QString& city)
{
    // The sort key is the name upper-cased without spaces, so "Van Den Broeck" gives
    // "VANDENBROECK".
    QString key = name.toUpper();
    key.remove(' ');
    const Status added = db.exec(
        "INSERT INTO fanciers (id, licence, name, sort, adress, zip, city, district, telephone, "
        "fax, email, actief) VALUES (?, ?, ?, ?, ?, ?, ?, ' ', ' ', ' ', ' ', ?)",
        {id, licence, name, key, "Kerkstraat 1", "9000", city, active});
    if (!added)
        qFatal("fixture: %s", qPrintable(added.message));
}

QStringList ShownMessages()
{
    QStringList all;
    for (const MsgRequest& m : MessageBoxes::shown())
        all << m.prompt + " | " + m.title;
    return all;
}

QPushButton* FindButton(QWidget& window, const QString& name)
{
    auto* b = window.findChild<QPushButton*>(name);
    if (!b)
        qFatal("no button %s", qPrintable(name));
    return b;
}

void UseDecimalSeparator(ushort separator)
{
    // 44 and 46 are the character codes of comma and point.
    QLocale::setDefault(separator == 44   ? QLocale(QLocale::Dutch, QLocale::Belgium)
                        : separator == 46 ? QLocale(QLocale::C)
                                          : QLocale(QLocale::Arabic, QLocale::Egypt));
}
