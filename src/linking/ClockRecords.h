#pragma once

#include "linking/ClockLink.h"

#include <QString>
#include <QVariant>

// The fixed-width records the Omnira and Fleety clocks take: every field is cut or filled to
// its place, so a short one never shifts the fields after it.
using ClockRecord = decltype(ClockLink::RecordData);

// The fancier record: licence, name, address, zip, city and the two coordinates.
void FillFancierRecord(ClockRecord& record, const QVariant& licence, const QVariant& name,
                       const QVariant& adress, const QVariant& zip, const QVariant& city,
                       const QVariant& kxx, const QVariant& kyy);
// A pigeon record; the Fleety clock takes a band of 10 characters and the colour.
void FillPigeonRecord(ClockRecord& record, const QVariant& elcode, const QVariant& country,
                      const QVariant& year, const QVariant& band, const QVariant& sex,
                      const QVariant& color, bool fleety);
// A text in the record at a place of the given width.
void PutField(ClockRecord& record, int at, const QString& value, int width);
// The staged record as text: its first count bytes, up to the first zero byte.
QString RecordText(const ClockRecord& record, int count);

// What of a fancier record the clock's fixed widths cut ("name cut to 25 characters"), or "".
QString CutForClock(const QVariant& name, const QVariant& adress, const QVariant& zip,
                    const QVariant& city);
