#pragma once

#include "linking/ClockLink.h"
#include "platform/Database.h"

#include <QString>
#include <QStringList>
#include <functional>

// What a clock conversation shows while it runs: the window's status line, or a line on
// the terminal. Messages and questions go through MsgBox.
class ClockView
{
public:
    virtual ~ClockView() = default;
    virtual void SetStatus(const QString& text) = 0;
    // A status that lasts while the program waits on the clock or the antenna: a window
    // shows how long it has waited.
    virtual void SetWaitStatus(const QString& text) { SetStatus(text); }
    // The download read a fancier's list to its end and stored it: show that fancier.
    virtual void ShowFancier(int fancierId) { Q_UNUSED(fancierId); }
};

// Sending a fancier and his pigeons to the clock ("Update Clock").
struct UploadSettings {
    int fancierId = 0;
    bool fleety = false; // the Fleety clock takes longer records and the select command
    int option = 0;      // the three-way choice "1", "2", "3" as 0, 1, 2
    // Runs after the fancier record, before the pigeons are read: the window saves its grid
    // here. Returns false to stop (the finish is still sent).
    std::function<bool()> saveList;
    // What the list to be sent could not carry, asked before anything goes (the window: its
    // grid as it will be saved). Without it the stored list is checked.
    std::function<QStringList()> listFaults;
};

// Each conversation ends with the finish request on every path, and with a status line that
// says how it ended; the result says whether it went through to the end (false: refused,
// not found, or stopped; the link says why it stopped). A download stores nothing unless it
// read the clock's list to its end; then it stores all it read in one transaction and shows
// the (first) fancier read.
bool UpdateClock(Database& db, ClockLink& link, const UploadSettings& settings, ClockView& view);
// After an upload to an Omnira clock: its list read back (nothing is stored) and compared,
// pigeon by pigeon, with the fancier's stored list as the clock keeps it. differences says
// what is missing in the clock, has another chip there, or is there but was not sent; the
// result is false when the list could not be read to its end.
bool CheckOmniraClock(Database& db, ClockLink& link, int fancierId, ClockView& view,
                      QStringList* differences);
// The same with a Fleety clock, which holds several fanciers: the fancier is found among
// them by his licence, and only his pigeons are compared.
bool CheckFleetyClock(Database& db, ClockLink& link, int fancierId, ClockView& view,
                      QStringList* differences);
// The check for the clock the list was uploaded to.
bool CheckUploadedList(Database& db, ClockLink& link, bool fleety, int fancierId, ClockView& view,
                       QStringList* differences);

// Reading the fanciers and pigeons back ("Read Clock").
bool ReadOmniraClock(Database& db, ClockLink& link, ClockView& view);
bool ReadFleetyClock(Database& db, ClockLink& link, ClockView& view);

// The fancier with this licence, or 0.
int FindFancierByLicence(Database& db, const QString& licence);
// The one fancier without a licence who has this name (blanks around it do not count), or 0
// when there is none or more than one.
int FindFancierWithoutLicence(Database& db, const QString& name);
