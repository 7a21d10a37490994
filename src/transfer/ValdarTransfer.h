#pragma once

#include "shell/ListComparison.h"
#include "transfer/TransferForm.h"
#include "transfer/ValdarLink.h"

#include <QString>
#include <QStringList>
#include <functional>

// What a transfer shows while it runs: a status line and the progress bar.
class TransferView
{
public:
    virtual ~TransferView() = default;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetProgress(int percent) = 0; // -1 hides the bar
};

// "From PC To Clock": the current fancier (or a combine of up to three fanciers) with all
// his pigeons and up to five badges, over the Valdar clock's dialogue.
struct SendRequest {
    int port = 1;
    QString device; // a device named outright for the port (a command line's), or empty
    bool combine = false;
    int combineId = 0;       // the combine chosen in the window
    QStringList memberNames; // the window's member list, in the order of the places
    std::function<bool()> cancelled;
    int pauseMs = 100; // after the fancier record and after the names record
};

enum class TransferEnd { Done, Refused, NoPigeons, Cancelled, PortFailed };

// The count record says three digits: more pigeons than this are announced wrongly (the user
// is told and asked first), and the clock's list is to be checked after such a send.
constexpr size_t CountRecordLimit = 999;
// sentCount: the pigeons the clock acknowledged, once the send is done.
TransferEnd SendToClock(TransferForm& form, const SendRequest& request, TransferView& view,
                        int* sentCount = nullptr);

// After a send: the clock's list read back and compared, pigeon by pigeon, with what was
// sent (as the clock keeps it: seven characters of a band, eight of a chip).
using ReadBack = ListComparison;
TransferEnd CheckClock(TransferForm& form, const SendRequest& request, TransferView& view,
                       ReadBack* result);

// A pigeon record of the clock as its fields: trimmed, each with its default when blank.
struct ClockPigeon {
    QString country, year, band, sex, elcode;
};
ClockPigeon FromClockRecord(const QString& record);

// "From Clock To PC": the clock's fancier becomes the current fancier (or a new one after
// New; address and town as the boxes hold them) and his pigeons replace the stored ones.
// Nothing is stored before the clock's list is complete; then all of it in one transaction,
// the replaced list kept in the list history.
struct ReceiveRequest {
    int port = 1;
    QString device;      // a device named outright for the port (a command line's), or empty
    FancierFields boxes; // address and town kept for the fancier
    std::function<bool()> cancelled;
};
TransferEnd ReceiveFromClock(TransferForm& form, const ReceiveRequest& request, TransferView& view);
