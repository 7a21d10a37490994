#pragma once

#include "transfer/TransferModels.h"
#include "transfer/ValdarLink.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>

// What the antenna buttons show while they work.
class AntennaView
{
public:
    virtual ~AntennaView() = default;
    // "Hold pigeon in Antenna": shown exactly while the antenna is read.
    virtual void ShowAntennaLabel(bool shown) = 0;
    // The grid's cursor on the pigeon whose chip is wanted.
    virtual void ShowPigeonRow(int row) = 0;
    virtual void SetStatus(const QString& text) = 0;
    virtual void ShowLinkedCount() = 0;
};

// The chip in front of the antenna, asked with ESC 3 on the clock's port: twelve characters
// and their checksum. Gives the chip (its first eight, in capitals), or "" when nothing came
// within the limit (measured on a monotonic clock), on Cancel, or when the answer was
// damaged: a wrong checksum, or characters that are no chip. damaged then says which; hungUp
// tells a port that went away.
QString ReadAntennaBadge(ValdarLink& link, const std::function<bool()>& cancelled,
                         AntennaView& view, int limitMs = 1000, bool* hungUp = nullptr,
                         QString* damaged = nullptr);
// The same in two steps, so that a read can be under way while the last chip is stored:
// AskAntenna sends ESC 3 (false when the port is gone) and starts the limit's clock.
bool AskAntenna(ValdarLink& link, AntennaView& view, QElapsedTimer* asked);
QString CollectAntennaBadge(ValdarLink& link, const QElapsedTimer& asked,
                            const std::function<bool()>& cancelled, AntennaView& view,
                            int limitMs = 1000, bool* hungUp = nullptr, QString* damaged = nullptr);

// No pigeon of another fancier (nor of this one, with exceptFancier 0) has this chip, compared
// in capitals. Only a chip can be free.
bool IsBadgeFree(Database& db, const TransferNames& names, const QString& code,
                 int exceptFancier = 0);

struct AntennaRequest {
    int port = 1;
    std::function<bool()> cancelled;
    int limitMs = 1000; // one antenna read
};

enum class AntennaEnd {
    Linked,
    Done,
    NoPigeon,
    NothingRead,
    Damaged,
    InUse,
    NotStored,
    Cancelled,
    PortFailed
};

// "One": the pigeon of the grid row takes the chip read now. Every outcome but Linked has
// told the user why (screen texts 41, 38, 39 and 40, or the port's trouble).
AntennaEnd LinkOne(TransferForm& form, PigeonModel& pigeons, int row, const AntennaRequest& request,
                   AntennaView& view);

// "Continuous": every pigeon of the grid without an electronic band, in the table's order,
// takes the next chip read; a pigeon is asked for again until its chip comes or the user
// cancels. Done when the list is through.
struct ContinuousResult {
    AntennaEnd end = AntennaEnd::Done;
    int linked = 0;
};
ContinuousResult LinkContinuously(TransferForm& form, PigeonModel& pigeons,
                                  const AntennaRequest& request, AntennaView& view);
