#pragma once

#include "transfer/ValdarLink.h"
#include "transfer/ValdarTransfer.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

// What the Valdar send, check and receive share: the dialogue of one record and its "J",
// the pigeons that go, and reading the clock's fancier and list.
namespace ValdarDialogue
{

extern const QString Title;
constexpr int RefusedPauseMs = 50; // before a refused record goes again

struct Pigeon {
    QVariant owner, country, year, band, sex, elcode;
};

// One exchange: the bytes out, the answer in. True when the answer begins with "J".
class Dialogue
{
public:
    Dialogue(ValdarLink& link, const SendRequest& request) : m_link(link), m_request(request) {}

    enum class Answer { Yes, No, Cancelled, HungUp };
    Answer exchange(const QByteArray& bytes);
    // A command: ESC and its byte.
    Answer command(char code);

private:
    ValdarLink& m_link;
    const SendRequest& m_request;
};

// Which pigeons go: the combine's members' (with their places), or the current fancier's,
// in the order of country, year and band.
bool PigeonsToSend(TransferForm& form, const SendRequest& request, QList<int>* memberIds,
                   QString* combineName, std::vector<Pigeon>* pigeons, QString* error);

// The clock's fancier (ESC 2): licence 12 and name 20 in an answer of 100 characters.
ValdarLink::Wait ReadClockFancier(ValdarLink& link, const std::function<bool()>& cancelled,
                                  QString* fancier);

// The clock's pigeon records (ESC 6): the count, then each record after the PC's "J".
// The count answer has three digits too: when the PC knows how many it sent (a check after a
// send), a count that is that number's last three digits stands for it.
ValdarLink::Wait ReadClockPigeons(ValdarLink& link, const std::function<bool()>& cancelled,
                                  TransferView& view, QStringList* records, int sent = -1);

} // namespace ValdarDialogue
