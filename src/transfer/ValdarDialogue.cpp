#include "transfer/ValdarDialogue.h"

#include "platform/junior/AnsiText.h"
#include "shell/ValueText.h"
#include "transfer/ValdarRecords.h"

#include <QSqlQuery>

using namespace ValdarRecords;

namespace ValdarDialogue
{

const QString Title = QStringLiteral("Valdor");

Dialogue::Answer Dialogue::exchange(const QByteArray& bytes)
{
    if (!m_link.Send(bytes))
        return Answer::HungUp;
    switch (m_link.WaitForReply(1, m_request.cancelled)) {
    case ValdarLink::Wait::Cancelled:
    case ValdarLink::Wait::TimedOut: // no limit is set here
        return Answer::Cancelled;
    case ValdarLink::Wait::HungUp:
        return Answer::HungUp;
    case ValdarLink::Wait::Reply:
        break;
    }
    return m_link.CollectReply().startsWith('J') ? Answer::Yes : Answer::No;
}

Dialogue::Answer Dialogue::command(char code)
{
    return exchange(QByteArray(1, ValdarRecords::Esc) + code);
}

// Which pigeons go: the combine's members' (with their places), or the current fancier's,
// in the order of country, year and band.
bool PigeonsToSend(TransferForm& form, const SendRequest& request, QList<int>* memberIds,
                   QString* combineName, std::vector<Pigeon>* pigeons, QString* error)
{
    const TransferNames& n = form.names();
    Database& db = form.db();
    *memberIds = {0, 0, 0};
    if (request.combine) {
        for (const TransferForm::Combine& c : form.Combines()) {
            if (c.id == request.combineId)
                *combineName = c.name;
        }
        QSqlQuery q;
        if (db.select(q, QStringLiteral("SELECT l1, l2, l3 FROM combine WHERE id = ?"),
                      {request.combineId}) &&
            q.next() && NumberValue(q.value(0)) > 0) {
            for (int k = 0; k < 3 && NumberValue(q.value(k)) > 0; ++k)
                (*memberIds)[k] = int(NumberValue(q.value(k)));
        }
    }
    QList<int> owners;
    for (const int id : *memberIds) {
        if (id > 0)
            owners << id;
    }
    if (owners.isEmpty())
        owners << form.SelectedFancierId;
    QSqlQuery q;
    const QString sql =
        QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %1 IN (%8) ORDER BY %2, %3, %4")
            .arg(n.owner, n.country, n.year, n.band, n.sex, n.elcode, n.pigeonTable,
                 QStringList(int(owners.size()), QStringLiteral("?")).join(QLatin1Char(',')));
    QVariantList values;
    for (const int id : owners)
        values << id;
    if (!db.select(q, sql, values, error))
        return false;
    pigeons->clear();
    while (q.next())
        pigeons->push_back(
            {q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
    return true;
}

// The clock's fancier (ESC 2): licence 12 and name 20 in an answer of 100 characters.
ValdarLink::Wait ReadClockFancier(ValdarLink& link, const std::function<bool()>& cancelled,
                                  QString* fancier)
{
    if (!link.Send(QByteArray(1, Esc) + char(2)))
        return ValdarLink::Wait::HungUp;
    const ValdarLink::Wait wait = link.WaitForReply(99, cancelled);
    if (wait == ValdarLink::Wait::Reply)
        *fancier = AnsiText::Decode(link.CollectReply());
    return wait;
}

// The clock's pigeon records (ESC 6): the count, then each record after the PC's "J".
// The count answer has three digits too: when the PC knows how many it sent (a check after a
// send), a count that is that number's last three digits stands for it.
ValdarLink::Wait ReadClockPigeons(ValdarLink& link, const std::function<bool()>& cancelled,
                                  TransferView& view, QStringList* records, int sent)
{
    const QByteArray ack = QByteArrayLiteral("J\r");
    if (!link.Send(QByteArray(1, Esc) + char(6)))
        return ValdarLink::Wait::HungUp;
    ValdarLink::Wait wait = link.WaitForReply(3, cancelled);
    if (wait != ValdarLink::Wait::Reply)
        return wait;
    int count = qMax(0, int(NumberValue(QString::fromLatin1(link.CollectReply().left(3)))));
    if (sent > 999 && count == sent % 1000)
        count = sent;
    link.Send(ack);
    view.SetProgress(0);
    for (int i = 1; i <= count; ++i) {
        view.SetStatus(QStringLiteral("Pigeon %1 of %2").arg(i).arg(count));
        wait = link.WaitForReply(107, cancelled);
        if (wait != ValdarLink::Wait::Reply)
            return wait;
        view.SetProgress(i * 100 / count); // the bar shows what has come
        *records << AnsiText::Decode(link.CollectReply());
        link.Send(ack);
    }
    return ValdarLink::Wait::Reply;
}

} // namespace ValdarDialogue
