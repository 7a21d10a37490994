#include "ClockTransfer.h"

#include "Events.h"
#include "General.h"
#include "MessageBox.h"
#include "ModOmnira.h"
#include "ModPLOMAR.h"
#include "Translate.h"

#include <QSqlQuery>
#include <QVariant>
#include <vector>

using namespace ModOmnira;

namespace {

Database& db()
{
    return ModPLOMAR::ClubDb;
}

bool cancelled()
{
    return ModPLOMAR::Cancelled;
}

QString text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// A number field as the clock's 8 characters carry it, with the user's decimal separator.
QString numberText(const QVariant& value)
{
    if (value.isNull())
        return {};
    QString written = QString::number(value.toDouble(), 'g', 7);
    if (DecimalSeparator == 44)
        written.replace(QLatin1Char('.'), QLatin1Char(','));
    return written;
}

void put(int at, const QString& value, int width)
{
    const QByteArray bytes = value.toLatin1();
    for (int i = 0; i < width; ++i)
        RecordData[size_t(at + i)] = i < bytes.size() ? Byte(bytes.at(i)) : Byte(' ');
}

// The staged record as text: its first count bytes, up to the first zero byte.
QString recordText(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count && RecordData[size_t(i)] != 0; ++i)
        bytes.append(char(RecordData[size_t(i)]));
    return QString::fromLatin1(bytes);
}

QString left(const QString& value, const QString& pad, int width)
{
    return (value + pad).left(width);
}

void say(ClockView& view, int textId)
{
    view.SetStatus(Translate(textId));
}

void message(int textId, int titleId)
{
    MsgBox(Translate(textId), MsgButtons::Ok, MsgIcon::Exclamation, Translate(titleId));
}

// The readiness loop that opens every conversation: antenna open with the club antenna,
// then the status request until the clock is ready; the status text goes to the view.
bool Opening(ClockView& view)
{
    ModPLOMAR::Cancelled = false;
    say(view, 53);
    if (ModPLOMAR::ClubAntenna) {
        BuildAntennaOpen();
        CallDriver(0, WaitShort);
    }
    WaitForClock();
    if (cancelled())
        return false;
    view.SetStatus(ReplyText());
    DoEvents();
    return true;
}

// Every conversation ends here: finish request (one attempt when cancelled), antenna close.
void Finish(ClockView& view)
{
    DoEvents();
    BuildFinishRequest();
    ExchangeUntilAccepted(WaitShort);
    if (ModPLOMAR::ClubAntenna) {
        BuildAntennaClose();
        CallDriver(0, WaitShort);
    }
    view.SetStatus(QString());
}

} // namespace

void FillFancierRecord(const QVariant& licence, const QVariant& name, const QVariant& adress,
                       const QVariant& zip, const QVariant& city, const QVariant& kxx,
                       const QVariant& kyy)
{
    put(0, left(text(licence), QStringLiteral("00000000"), 8), 8);
    put(8, left(text(name), QString(25, QLatin1Char(' ')), 25), 25);
    put(33, left(text(adress), QString(25, QLatin1Char(' ')), 25), 25);
    put(58, left(text(zip), QString(6, QLatin1Char(' ')), 6), 6);
    put(64, left(text(city), QString(20, QLatin1Char(' ')), 20), 20);
    put(84, left(numberText(kxx), QString(8, QLatin1Char(' ')), 8), 8);
    put(92, left(numberText(kyy), QString(8, QLatin1Char(' ')), 8), 8);
}

void FillPigeonRecord(const QVariant& elcode, const QVariant& country, const QVariant& year,
                      const QVariant& band, const QVariant& sex, const QVariant& color, bool fleety)
{
    const int bandWidth = fleety ? 10 : 7;
    put(0, left(text(elcode), QStringLiteral("00000000"), 8), 8);
    put(8, left(text(country), QStringLiteral("   "), 3), 3);
    put(11, left(text(year), QStringLiteral("00"), 2), 2);
    put(13, QStringLiteral("-"), 1);
    put(14, (QString(bandWidth, QLatin1Char(' ')) + text(band)).right(bandWidth), bandWidth);
    put(14 + bandWidth, text(sex) == QLatin1String("F") ? QStringLiteral("F") : QStringLiteral(" "), 1);
    if (fleety)
        put(25, left(text(color), QStringLiteral("    "), 4), 4);
}

bool UpdateClock(const UploadSettings& settings, ClockView& view)
{
    bool done = false;
    auto conversation = [&]() -> bool {
        if (!Opening(view))
            return false;
        if (settings.fleety && (settings.option == 1 || settings.option == 2)) {
            BuildSelectCommand(settings.option == 1 ? 1 : 2);
            const Outcome selected = ExchangeUntilAccepted(WaitShort, [](std::int16_t result) {
                return result == 0 && ReplyStatus() == 5;
            });
            if (selected == Outcome::Refused) {
                message(55, 48);
                ModPLOMAR::Cancelled = true;
            }
            if (selected != Outcome::Accepted)
                return false;
        }

        ClearRecordData();
        QSqlQuery fancier;
        if (!db().select(fancier, QStringLiteral("SELECT licence, name, adress, zip, city, kxx, kyy "
                                                 "FROM fanciers WHERE id = ?"),
                         {settings.fancierId}) ||
            !fancier.next()) {
            message(56, 57);
            return false;
        }
        FillFancierRecord(fancier.value(0), fancier.value(1), fancier.value(2), fancier.value(3),
                          fancier.value(4), fancier.value(5), fancier.value(6));
        fancier.finish();
        view.SetStatus(recordText(33)); // licence and name
        DoEvents();
        ModPLOMAR::Cancelled = false;
        BuildFancierUpload();
        const Outcome sent = ExchangeUntilAccepted(WaitLong, [&view](std::int16_t result) {
            if (result != 0)
                return false;
            view.SetStatus(Translate(54) + QString::number(ReplyStatus())); // busy
            return ReplyStatus() == 4;
        });
        if (sent == Outcome::Refused) {
            message(55, 48);
            ModPLOMAR::Cancelled = true;
        }
        if (sent != Outcome::Accepted)
            return false;

        if (settings.saveList && !settings.saveList())
            return false;
        DoEvents();
        if (cancelled())
            return false;

        ClearRecordData();
        const int length = settings.fleety ? 31 : 24;
        QSqlQuery pigeons;
        if (!db().select(pigeons, QStringLiteral("SELECT elcode, country, year, band, sex, color FROM pigeons "
                                                 "WHERE fancier = ? ORDER BY year, country, band"),
                         {settings.fancierId}))
            return false;
        std::vector<std::array<QVariant, 6>> rows;
        while (pigeons.next())
            rows.push_back({pigeons.value(0), pigeons.value(1), pigeons.value(2), pigeons.value(3),
                            pigeons.value(4), pigeons.value(5)});
        pigeons.finish();
        if (rows.empty())
            return true;

        put(0, QStringLiteral("999999"), 6);
        view.SetStatus(QStringLiteral("999999"));
        ModPLOMAR::Cancelled = false;
        BuildPigeonUpload(0, 0, 8);
        const Outcome marked = ExchangeUntilAccepted(WaitLong, [&view](std::int16_t result) {
            view.SetStatus(QStringLiteral("%1 %2").arg(result).arg(ReplyStatus()));
            return false;
        });
        if (marked != Outcome::Accepted)
            return false;

        int n = 1;
        for (const auto& p : rows) {
            FillPigeonRecord(p[0], p[1], p[2], p[3], p[4], p[5], settings.fleety);
            view.SetStatus(QString::number(n) + QLatin1Char(' ') + recordText(int(RecordData.size())));
            DoEvents();
            ModPLOMAR::Cancelled = false;
            BuildPigeonUpload(HighByte(n), LowByte(n), Byte(length));
            if (ExchangeUntilAccepted(WaitPigeon) != Outcome::Accepted)
                return false;
            ++n;
        }
        return true;
    };
    done = conversation();
    Finish(view);
    return done;
}

int FindFancierByLicence(const QString& licence)
{
    if (licence.isEmpty())
        return 0;
    QSqlQuery q;
    if (!db().select(q, QStringLiteral("SELECT id FROM fanciers WHERE licence = ? ORDER BY id"), {licence}) ||
        !q.next())
        return 0;
    return RoundToInt(NumberValue(q.value(0)));
}

namespace {

enum class Asked { Reply, NoFancier, Cancelled };

// Asks until a reply comes: status 1 means the clock holds no (more) fanciers.
Asked askForFancier()
{
    for (;;) {
        const std::int16_t result = Exchange(WaitDownload);
        DoEvents();
        if (cancelled())
            return Asked::Cancelled;
        if (result == 0)
            return ReplyStatus() == 1 ? Asked::NoFancier : Asked::Reply;
    }
}

QString fixedText(int from, int to, int width, const QString& pad)
{
    return (StripControlChars(ReplyChars(from, to)) + pad).left(width);
}

// Stores the fancier of the reply in the buffer unless his licence is known. Returns his id
// (0 when the conversation is to end) and asks before his stored pigeons are replaced.
int StoreFancier(ClockView& view, bool* keepGoing)
{
    *keepGoing = false;
    view.SetStatus(ReplyChars(13, 37));
    DoEvents();
    const QString licence = fixedText(5, 12, 8, QStringLiteral("00000000"));
    int id = FindFancierByLicence(licence);
    ModPLOMAR::SelectedFancierId = id;
    if (id == 0) {
        const QString name = fixedText(13, 37, 25, QString(25, QLatin1Char(' ')));
        QString error;
        const QVariant newId = db().insertReturningId(
            QStringLiteral("INSERT INTO fanciers (licence, name, sort, adress, zip, city, kxx, kyy) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {NullText(licence, QStringLiteral("00")), name,
             NullText(RemoveSpaces(name.toUpper()), QStringLiteral(" ")),
             fixedText(38, 62, 25, QString(25, QLatin1Char(' '))),
             fixedText(63, 68, 6, QString(6, QLatin1Char(' '))),
             fixedText(69, 88, 20, QString(20, QLatin1Char(' '))),
             NumberValue(fixedText(89, 96, 8, QStringLiteral("00000000"))),
             NumberValue(fixedText(97, 104, 8, QStringLiteral("00000000")))},
            &error);
        if (!newId.isValid()) {
            MsgBox(QStringLiteral("The fancier from the clock was not stored: ") + error, MsgButtons::Ok,
                   MsgIcon::Exclamation, Translate(49));
            return 0;
        }
        id = newId.toInt();
        ModPLOMAR::SelectedFancierId = id;
    }
    const bool hasPigeons =
        db().scalar(QStringLiteral("SELECT count(*) FROM pigeons WHERE fancier = ?"), {id}).toInt() > 0;
    if (hasPigeons) {
        if (!AskYesNo(Translate(71) + QStringLiteral(" ?"), Translate(72)))
            return id;
        db().exec(QStringLiteral("DELETE FROM pigeons WHERE fancier = ?"), {ModPLOMAR::SelectedFancierId});
    }
    *keepGoing = true;
    return id;
}

struct PigeonReply {
    QString record;
    bool end = false;
    bool cancelled = false;
};

// One pigeon request, asked again until the clock gives a record or says the list ended.
PigeonReply askForPigeon()
{
    for (;;) {
        const std::int16_t result = Exchange(WaitDownload);
        if (cancelled())
            return {{}, false, true};
        if (result != 0) {
            DoEvents();
            continue;
        }
        const QString record = ReplyChars(7, ReplyLength() + 6);
        if (ReplyStatus() == 1 || ReplyStatus() == 5)
            return {record, true, false};
        if (ReplyStatus() == 0)
            return {record, false, false};
    }
}

bool storePigeon(int fancier, const QString& elcode, const QString& country, const QString& year,
                 const QString& band, const QString& sex, const QVariant& color)
{
    const QString volring = country + year + QLatin1Char('-') + band + sex;
    return db().exec(QStringLiteral("INSERT INTO pigeons (fancier, elcode, country, year, band, color, sex, "
                                    "volring) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {fancier, elcode, country, year, band, color, sex, volring})
        .ok;
}

QString sexOf(const QString& record)
{
    return record.mid(21, 1) == QLatin1String(" ") ? QStringLiteral(" ") : QStringLiteral("F");
}

void refuse(const QString& why)
{
    MsgBox(why, MsgButtons::Ok, MsgIcon::Exclamation, Translate(49));
}

} // namespace

bool ReadOmniraClock(ClockView& view)
{
    auto conversation = [&]() -> bool {
        if (!Opening(view))
            return false;
        BuildOwnerRequest();
        const Asked owner = askForFancier();
        if (owner == Asked::Cancelled)
            return false;
        if (owner == Asked::NoFancier) {
            message(70, 49);
            return false;
        }
        bool keepGoing = false;
        StoreFancier(view, &keepGoing);
        if (!keepGoing)
            return false;
        for (int n = 0;; ++n) {
            BuildPigeonRequest(HighByte(n), LowByte(n), 2);
            const PigeonReply reply = askForPigeon();
            if (reply.cancelled)
                return false;
            if (reply.end)
                break;
            const QString r = (reply.record + QString(22, QLatin1Char(' '))).left(22);
            if (!storePigeon(ModPLOMAR::SelectedFancierId, r.mid(0, 8), r.mid(8, 3), r.mid(11, 2),
                             QLatin1Char('0') + r.mid(14, 7), sexOf(r), QVariant()))
                return false;
            view.SetStatus(QString::number(n + 1) + QLatin1Char(' ') + reply.record);
            DoEvents();
        }
        view.ShowFancier();
        return true;
    };
    const bool done = conversation();
    Finish(view);
    return done;
}

bool ReadFleetyClock(ClockView& view)
{
    auto conversation = [&]() -> bool {
        if (!Opening(view))
            return false;
        BuildSelectCommand(10);
        const Asked count = askForFancier();
        if (count == Asked::Cancelled)
            return false;
        if (count == Asked::NoFancier) {
            message(70, 49);
            return false;
        }
        const int highest = ReplyBuffer[5];
        if (highest == 255) {
            refuse(QStringLiteral("The clock reports 256 or more fanciers; it cannot be read."));
            return false;
        }
        std::vector<int> fancierTable(size_t(highest + 2), 0);
        for (int i = 0; i <= highest; ++i) {
            BuildFancierRequest(Byte(i));
            const Asked asked = askForFancier();
            if (asked == Asked::Cancelled)
                return false;
            if (asked == Asked::NoFancier) {
                message(70, 49);
                return false;
            }
            bool keepGoing = false;
            const int id = StoreFancier(view, &keepGoing);
            if (id > 32767) {
                refuse(QStringLiteral("The fancier number %1 of the club database is too high for this clock.")
                           .arg(id));
                return false;
            }
            fancierTable[size_t(i)] = id;
            if (!keepGoing)
                return false;
        }
        for (int n = 0;; ++n) {
            BuildPigeonBlockRequest(HighByte(n), LowByte(n), QStringLiteral("0000"), QStringLiteral("0000"));
            const PigeonReply reply = askForPigeon();
            if (reply.cancelled)
                return false;
            if (reply.end)
                break;
            const int owner = ReplyBuffer[72];
            if (owner > highest) {
                refuse(QStringLiteral("Pigeon %1 of the clock names fancier number %2, but the clock "
                                      "holds fanciers 0 to %3 only; the reading stops here.")
                           .arg(n + 1)
                           .arg(owner)
                           .arg(highest));
                return false;
            }
            const QString& r = reply.record;
            const QString elcode = r.mid(0, 8), country = r.mid(8, 3), year = r.mid(11, 2),
                          band = r.mid(51, 10), color = r.mid(61, 4), sex = sexOf(r);
            view.SetStatus(QStringLiteral("%1 %2 %3 %4")
                               .arg(n)
                               .arg(elcode, country + year + QLatin1Char('-') + band + sex, color));
            if (!storePigeon(fancierTable[size_t(owner)], elcode, country, year, band, sex, color))
                return false;
            DoEvents();
        }
        ModPLOMAR::SelectedFancierId = fancierTable[0];
        view.ShowFancier();
        return true;
    };
    const bool done = conversation();
    Finish(view);
    return done;
}

bool ReadClock(int protocol, ClockView& view)
{
    if (protocol == ModPLOMAR::Omnira)
        return ReadOmniraClock(view);
    if (protocol == ModPLOMAR::Fleety)
        return ReadFleetyClock(view);
    return false;
}
