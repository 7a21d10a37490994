#pragma once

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
    // The download read a fancier's list to its end: show SelectedFancierId.
    virtual void ShowFancier() {}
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
// not found, or cancelled). A download stores nothing and leaves SelectedFancierId as it
// was unless it read the clock's list to its end; then it stores all it read in one
// transaction and shows the (first) fancier read.
bool UpdateClock(const UploadSettings& settings, ClockView& view);
// After an upload to an Omnira clock: its list read back (nothing is stored) and compared,
// pigeon by pigeon, with the fancier's stored list as the clock keeps it. differences says
// what is missing in the clock, has another chip there, or is there but was not sent; the
// result is false when the list could not be read to its end.
bool CheckOmniraClock(int fancierId, ClockView& view, QStringList* differences);
// The same with a Fleety clock, which holds several fanciers: the fancier is found among
// them by his licence, and only his pigeons are compared.
bool CheckFleetyClock(int fancierId, ClockView& view, QStringList* differences);
// The check for the clock of the protocol (Omnira or Fleety) the list was uploaded to.
bool CheckUploadedList(int protocol, int fancierId, ClockView& view, QStringList* differences);

// Reading the fanciers and pigeons back ("Read Clock"); protocol 0 Omnira, 1 Fleety.
bool ReadClock(int protocol, ClockView& view);
bool ReadOmniraClock(ClockView& view);
bool ReadFleetyClock(ClockView& view);

// The fancier with this licence, or 0.
int FindFancierByLicence(const QString& licence);
// The one fancier without a licence who has this name (blanks around it do not count), or 0
// when there is none or more than one.
int FindFancierWithoutLicence(const QString& name);

// What of a fancier record the clock's fixed widths cut ("name cut to 25 characters"), or "".
QString CutForClock(const QVariant& name, const QVariant& adress, const QVariant& zip,
                    const QVariant& city);

// The fixed-width records of the upload, built into RecordData (exposed for the tests).
void FillFancierRecord(const QVariant& licence, const QVariant& name, const QVariant& adress,
                       const QVariant& zip, const QVariant& city, const QVariant& kxx,
                       const QVariant& kyy);
void FillPigeonRecord(const QVariant& elcode, const QVariant& country, const QVariant& year,
                      const QVariant& band, const QVariant& sex, const QVariant& color,
                      bool fleety);
