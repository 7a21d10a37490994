#include "ClockTransfer.h"

#include "AnsiText.h"
#include "Backups.h"
#include "Events.h"
#include "General.h"
#include "Junior.h"
#include "MessageBox.h"
#include "ModOmnira.h"
#include "ModPLOMAR.h"
#include "PigeonLists.h"
#include "PigeonValues.h"
#include "Translate.h"

#include <QHash>
#include <QMultiMap>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <vector>

using namespace ModOmnira;

namespace
{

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
    // Every field fills its place: a short one never shifts the fields after it.
    const QByteArray bytes = AnsiText::Encode(FixedField::Fit(value, width));
    for (int i = 0; i < width; ++i)
        RecordData[size_t(at + i)] = i < bytes.size() ? Byte(bytes.at(i)) : Byte(' ');
}

// The staged record as text: its first count bytes, up to the first zero byte.
QString recordText(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count && RecordData[size_t(i)] != 0; ++i)
        bytes.append(char(RecordData[size_t(i)]));
    return AnsiText::Decode(bytes);
}

QString left(const QString& value, const QString& pad, int width)
{
    return (value + pad).left(width);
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
    view.SetWaitStatus(Translate(53));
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

// Every conversation ends here: finish request (one attempt when cancelled), antenna close,
// and the status line says how it ended.
void Finish(ClockView& view, const QString& outcome)
{
    DoEvents();
    BuildFinishRequest();
    ExchangeUntilAccepted(WaitShort);
    if (ModPLOMAR::ClubAntenna) {
        BuildAntennaClose();
        CallDriver(0, WaitShort);
    }
    junior::CloseAll(); // the port is free for other programs once the conversation is over
    view.SetStatus(outcome);
}

} // namespace

void FillFancierRecord(const QVariant& licence, const QVariant& name, const QVariant& adress,
                       const QVariant& zip, const QVariant& city, const QVariant& kxx,
                       const QVariant& kyy)
{
    put(0, left(text(licence).trimmed(), QStringLiteral("00000000"), 8), 8);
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
    const QString chip = Chip::IsChip(text(elcode)) ? Chip::Normalised(text(elcode)) : text(elcode);
    put(0, left(chip, QStringLiteral("00000000"), 8), 8);
    put(8, left(text(country), QStringLiteral("   "), 3), 3);
    // A year of one digit is filled with a blank: "5" + "0" would be another year.
    put(11, text(year).isEmpty() ? QStringLiteral("00") : text(year), 2);
    put(13, QStringLiteral("-"), 1);
    put(14, (QString(bandWidth, QLatin1Char(' ')) + text(band)).right(bandWidth), bandWidth);
    put(14 + bandWidth, text(sex) == QLatin1String("F") ? QStringLiteral("F") : QStringLiteral(" "),
        1);
    if (fleety)
        put(25, left(text(color), QStringLiteral("    "), 4), 4);
}

namespace
{

// The texts of the fancier and his pigeons that hold a character the clock's code page
// lacks, one line each ("Name: Ł"); empty when everything can be sent as it stands.
QStringList unsendable(int fancierId)
{
    QStringList found;
    auto check = [&found](const QString& what, const QVariant& value) {
        const QString missing = AnsiText::Unmappable(text(value));
        if (!missing.isEmpty())
            found << QStringLiteral("%1 \"%2\": %3").arg(what, text(value), missing);
    };
    QSqlQuery q;
    if (db().select(
            q, QStringLiteral("SELECT licence, name, adress, zip, city FROM fanciers WHERE id = ?"),
            {fancierId}) &&
        q.next()) {
        const char* const fields[] = {"Licence", "Name", "Address", "Zip", "City"};
        for (int i = 0; i < 5; ++i)
            check(QLatin1String(fields[i]), q.value(i));
    }
    if (db().select(q,
                    QStringLiteral("SELECT elcode, country, year, band, sex, color FROM pigeons "
                                   "WHERE fancier = ?"),
                    {fancierId})) {
        while (q.next()) {
            for (int i = 0; i < 6; ++i)
                check(QStringLiteral("Pigeon"), q.value(i));
        }
    }
    return found;
}

} // namespace

namespace
{

// What the clock could not give back as it went: a licence that is none of the rule's, the
// stored list's chips that are no chips, a chip or a band twice.
QStringList unreturnable(const UploadSettings& settings)
{
    QStringList faults;
    const QString licence = text(db().scalar(
        QStringLiteral("SELECT licence FROM fanciers WHERE id = ?"), {settings.fancierId}));
    if (!Licence::IsValid(licence))
        faults << QStringLiteral("the fancier: ") + Licence::Refusal(licence);
    if (settings.listFaults) {
        faults << settings.listFaults();
        return faults;
    }
    QSqlQuery q;
    QList<PigeonLists::Pigeon> rows;
    if (db().select(q,
                    QStringLiteral(
                        "SELECT country, year, band, sex, elcode FROM pigeons WHERE fancier = ?"),
                    {settings.fancierId})) {
        while (q.next())
            rows << PigeonLists::Pigeon{
                text(q.value(0)), text(q.value(1)),           text(q.value(2)),
                text(q.value(3)), text(q.value(4)).trimmed(), {},
                QString()};
    }
    faults << PigeonLists::Lines(PigeonLists::ListFaults(&rows));
    return faults;
}

} // namespace

bool UpdateClock(const UploadSettings& settings, ClockView& view)
{
    // What could not come back as it went is said before the clock's list is replaced.
    const QStringList faults = unreturnable(settings);
    if (!faults.isEmpty()) {
        MsgBox(QStringLiteral("The clock could not give these back as they are, so nothing was "
                              "sent:\n\n%1\n\nMend them "
                              "first (the list, the fancier's licence).")
                   .arg(faults.mid(0, 20).join(QLatin1Char('\n'))),
               MsgButtons::Ok, MsgIcon::Exclamation, Translate(48));
        view.SetStatus(QStringLiteral("Nothing was sent to the clock."));
        return false;
    }
    // A character the clock cannot show is never sent as "?" without a word.
    const QStringList bad = unsendable(settings.fancierId);
    if (!bad.isEmpty()) {
        MsgBox(QStringLiteral(
                   "These texts hold characters the clock cannot show, so nothing was sent:\n\n") +
                   bad.join(QLatin1Char('\n')) +
                   QStringLiteral("\n\nChange them in the fancier window or in the list first."),
               MsgButtons::Ok, MsgIcon::Exclamation, Translate(48));
        view.SetStatus(QStringLiteral("Nothing was sent to the clock."));
        return false;
    }
    bool done = false;
    QString summary =
        QStringLiteral("Update Clock ended early: the clock may hold part of the list.");
    QString cut; // what the clock's widths cut of the fancier record
    auto conversation = [&]() -> bool {
        if (!Opening(view))
            return false;
        if (settings.fleety && (settings.option == 1 || settings.option == 2)) {
            BuildSelectCommand(settings.option == 1 ? 1 : 2);
            const Outcome selected = ExchangeUntilAccepted(
                WaitShort, [](std::int16_t result) { return result == 0 && ReplyStatus() == 5; });
            if (selected == Outcome::Refused) {
                message(55, 48);
                ModPLOMAR::Cancelled = true;
            }
            if (selected != Outcome::Accepted)
                return false;
        }

        ClearRecordData();
        QSqlQuery fancier;
        if (!db().select(fancier,
                         QStringLiteral("SELECT licence, name, adress, zip, city, kxx, kyy "
                                        "FROM fanciers WHERE id = ?"),
                         {settings.fancierId}) ||
            !fancier.next()) {
            message(56, 57);
            return false;
        }
        FillFancierRecord(fancier.value(0), fancier.value(1), fancier.value(2), fancier.value(3),
                          fancier.value(4), fancier.value(5), fancier.value(6));
        cut = CutForClock(fancier.value(1), fancier.value(2), fancier.value(3), fancier.value(4));
        fancier.finish();
        // Licence and name as the clock gets them; a text too long for the clock is named.
        view.SetStatus(recordText(33) + (cut.isEmpty()
                                             ? QString()
                                             : QStringLiteral("  (") + cut + QLatin1Char(')')));
        DoEvents();
        ModPLOMAR::Cancelled = false;
        BuildFancierUpload();
        const Outcome sent = ExchangeUntilAccepted(WaitLong, [&view](std::int16_t result) {
            if (result != 0)
                return false;
            if (ReplyStatus() == 4)
                return true; // refused, not busy
            view.SetWaitStatus(Translate(54) + QString::number(ReplyStatus()));
            return false;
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
        if (!db().select(
                pigeons,
                QStringLiteral("SELECT elcode, country, year, band, sex, color FROM pigeons "
                               "WHERE fancier = ? ORDER BY year, country, band"),
                {settings.fancierId}))
            return false;
        std::vector<std::array<QVariant, 6>> rows;
        while (pigeons.next())
            rows.push_back({pigeons.value(0), pigeons.value(1), pigeons.value(2), pigeons.value(3),
                            pigeons.value(4), pigeons.value(5)});
        pigeons.finish();
        if (rows.empty()) {
            summary =
                QStringLiteral("Sent to the clock: the fancier%1, without pigeons.")
                    .arg(cut.isEmpty() ? QString() : QStringLiteral(" (") + cut + QLatin1Char(')'));
            return true;
        }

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
            view.SetStatus(QString::number(n) + QLatin1Char(' ') +
                           recordText(int(RecordData.size())));
            DoEvents();
            ModPLOMAR::Cancelled = false;
            BuildPigeonUpload(HighByte(n), LowByte(n), Byte(length));
            if (ExchangeUntilAccepted(WaitPigeon) != Outcome::Accepted)
                return false;
            ++n;
        }
        summary =
            QStringLiteral("Sent to the clock: the fancier%1 and %2.")
                .arg(
                    cut.isEmpty() ? QString() : QStringLiteral(" (") + cut + QLatin1Char(')'),
                    Counted(int(rows.size()), QStringLiteral("pigeon"), QStringLiteral("pigeons")));
        return true;
    };
    done = conversation();
    Finish(view, summary);
    return done;
}

QString CutForClock(const QVariant& name, const QVariant& adress, const QVariant& zip,
                    const QVariant& city)
{
    struct Field {
        const char* what;
        QString value;
        int width;
    };
    const Field fields[] = {{"name", text(name), 25},
                            {"address", text(adress), 25},
                            {"zip", text(zip), 6},
                            {"city", text(city), 20}};
    QStringList cut;
    for (const Field& f : fields) {
        if (f.value.size() > f.width)
            cut << QStringLiteral("%1 cut to %2 characters")
                       .arg(QLatin1String(f.what))
                       .arg(f.width);
    }
    return cut.join(QStringLiteral(", "));
}

int FindFancierWithoutLicence(const QString& name)
{
    QSqlQuery q;
    if (name.trimmed().isEmpty() ||
        !db().select(
            q,
            QStringLiteral(
                "SELECT id FROM fanciers WHERE (licence IS NULL OR trim(licence) = '' OR licence = "
                "'00000000') AND trim(name) = ? ORDER BY id"),
            {name.trimmed()}) ||
        !q.next())
        return 0;
    const int id = q.value(0).toInt();
    return q.next() ? 0 : id; // two of that name: neither is guessed at
}

int FindFancierByLicence(const QString& licence)
{
    if (licence.isEmpty())
        return 0;
    QSqlQuery q;
    if (!db().select(q, QStringLiteral("SELECT id FROM fanciers WHERE licence = ? ORDER BY id"),
                     {licence}) ||
        !q.next())
        return 0;
    return RoundToInt(NumberValue(q.value(0)));
}

namespace
{

enum class Asked { Reply, NoFancier, Cancelled };

// Asks until a reply comes: status 1 means the clock holds no (more) fanciers. A reply
// without the data asked for (fewer than needed bytes) counts as no answer.
Asked askForFancier(int needed)
{
    for (;;) {
        const std::int16_t result = Exchange(WaitDownload);
        DoEvents();
        if (cancelled())
            return Asked::Cancelled;
        if (result != 0)
            continue;
        if (ReplyStatus() == 1)
            return Asked::NoFancier;
        if (ReplyLength() >= needed)
            return Asked::Reply;
        AskAgain();
    }
}

constexpr int kFancierBytes = 100;     // the fancier record
constexpr int kCountBytes = 1;         // the highest fancier number
constexpr int kFleetyPigeonBytes = 66; // up to the fancier number in reply byte 72

QString fixedText(int from, int to, int width, const QString& pad)
{
    return (StripControlChars(ReplyChars(from, to)) + pad).left(width);
}

// What a download read, kept in memory until the list has ended: then it is stored in one
// transaction, so a download that ends early changes nothing.
struct ClockFancier {
    QString licence;
    int id = 0;             // a fancier of the club database, or 0: added when stored
    QVariantList newRecord; // licence, name, sort, adress, zip, city, kxx, kyy
    bool replacePigeons = false;
};

struct ClockPigeon {
    int owner = 0; // index into the fanciers read
    QString elcode, country, year, band, sex;
    QVariant color;
};

struct Download {
    std::vector<ClockFancier> fanciers;
    std::vector<ClockPigeon> pigeons;
    int leftOut = 0; // pigeons of the clock the user chose not to store
};

enum class Read { Fancier, Ended };

void refuse(const QString& why)
{
    MsgBox(why, MsgButtons::Ok, MsgIcon::Exclamation, Translate(49));
}

// The fancier of the reply in the buffer. A fancier of the club database who has pigeons
// is replaced only on Yes; No ends the download with nothing changed. Gives the index of
// the fancier in the download, or -1 when the download is to end.
int takeFancier(ClockView& view, Download& download)
{
    view.SetStatus(ReplyChars(13, 37));
    DoEvents();
    const QString licence = fixedText(5, 12, 8, QStringLiteral("00000000"));
    const QString name = fixedText(13, 37, 25, QString(25, QLatin1Char(' ')));
    // A fancier without a licence goes to the clock as eight "0": he is found by his name
    // among the fanciers without one, and two of them are never taken for one.
    const bool none = licence == QLatin1String("00000000");
    if (!none && !Licence::IsValid(licence)) {
        refuse(QStringLiteral("The clock holds \"%1\" with the licence \"%2\": a licence is %3 "
                              "digits or none. Nothing was "
                              "stored.")
                   .arg(name.trimmed(), licence)
                   .arg(Licence::Digits));
        return -1;
    }
    for (size_t i = 0; i < download.fanciers.size() && !none; ++i) {
        if (download.fanciers[i].licence == licence)
            return int(i); // the clock holds the same licence twice: one fancier
    }
    ClockFancier fancier;
    fancier.licence = licence;
    fancier.id = none ? FindFancierWithoutLicence(name) : FindFancierByLicence(licence);
    for (const ClockFancier& taken : download.fanciers) {
        if (fancier.id != 0 && taken.id == fancier.id)
            fancier.id = 0; // a second clock fancier of that name without a licence: a new one
    }
    if (fancier.id == 0) {
        fancier.newRecord = {none ? QStringLiteral(" ") : licence,
                             name,
                             NullText(RemoveSpaces(name.toUpper()), QStringLiteral(" ")),
                             fixedText(38, 62, 25, QString(25, QLatin1Char(' '))),
                             fixedText(63, 68, 6, QString(6, QLatin1Char(' '))),
                             fixedText(69, 88, 20, QString(20, QLatin1Char(' '))),
                             NumberValue(fixedText(89, 96, 8, QStringLiteral("00000000"))),
                             NumberValue(fixedText(97, 104, 8, QStringLiteral("00000000")))};
    } else if (db().scalar(QStringLiteral("SELECT count(*) FROM pigeons WHERE fancier = ?"),
                           {fancier.id})
                   .toInt() > 0) {
        // The window may show another fancier: the question names the one of the clock.
        const QString who =
            QStringLiteral("%1 (licence %2):\n").arg(ReplyChars(13, 37).trimmed(), licence);
        if (!AskYesNo(who + Translate(71) + QStringLiteral(" ?"), Translate(72)))
            return -1;
        fancier.replacePigeons = true;
    }
    download.fanciers.push_back(fancier);
    return int(download.fanciers.size()) - 1;
}

QString bandKey(const QString& country, const QString& year, const QString& band)
{
    return Band::Key(country, year, band);
}

Status coloursOf(int fancierId, QHash<QString, QVariant>* colours)
{
    QSqlQuery q;
    QString error;
    if (!db().select(
            q, QStringLiteral("SELECT country, year, band, color FROM pigeons WHERE fancier = ?"),
            {fancierId}, &error))
        return Status::failure(error);
    while (q.next()) {
        if (!NullText(q.value(3)).isEmpty())
            colours->insert(
                bandKey(q.value(0).toString(), q.value(1).toString(), q.value(2).toString()),
                q.value(3));
    }
    return Status::success();
}

// The pigeons of one fancier of the download, as the list door takes them.
QList<PigeonLists::Pigeon> listOf(const Download& download, int owner,
                                  const QHash<QString, QVariant>& colours)
{
    QList<PigeonLists::Pigeon> rows;
    for (size_t i = 0; i < download.pigeons.size(); ++i) {
        const ClockPigeon& p = download.pigeons[i];
        if (p.owner != owner)
            continue;
        // A clock that carries no colour (Omnira) keeps the one the pigeon had.
        const QVariant color =
            p.color.isNull() ? colours.value(bandKey(p.country, p.year, p.band)) : p.color;
        QVariantMap other{
            {QStringLiteral("volring"), p.country + p.year + QLatin1Char('-') + p.band + p.sex}};
        if (!color.isNull())
            other.insert(QStringLiteral("color"), color);
        rows << PigeonLists::Pigeon{p.country,
                                    p.year,
                                    p.band,
                                    p.sex,
                                    p.elcode,
                                    other,
                                    QStringLiteral("pigeon %1 of the clock").arg(i + 1)};
    }
    return rows;
}

// Pigeons of the clock that cannot be stored (a chip that is no chip, a chip or a band twice,
// a chip of another fancier) are named before anything is stored: on Yes the others are
// stored, on No nothing. False when nothing is to be stored.
bool leaveOutFaulty(Download& download)
{
    QStringList lines;
    std::vector<size_t> out;
    for (size_t f = 0; f < download.fanciers.size(); ++f) {
        QList<PigeonLists::Pigeon> rows;
        std::vector<size_t> at;
        for (size_t i = 0; i < download.pigeons.size(); ++i) {
            if (download.pigeons[i].owner == int(f)) {
                const ClockPigeon& p = download.pigeons[i];
                rows << PigeonLists::Pigeon{p.country,
                                            p.year,
                                            p.band,
                                            p.sex,
                                            p.elcode,
                                            {},
                                            QStringLiteral("pigeon %1 of the clock").arg(i + 1)};
                at.push_back(i);
            }
        }
        for (const PigeonLists::Fault& fault : PigeonLists::Check(
                 db(), PigeonLists::Table::Plomar(), download.fanciers[f].id, &rows)) {
            lines << fault.text;
            if (fault.row >= 0)
                out.push_back(at[size_t(fault.row)]);
        }
    }
    if (lines.isEmpty())
        return true;
    const int left = int(download.pigeons.size() - out.size());
    if (left == 0 && out.size() == size_t(lines.size())) {
        refuse(QStringLiteral("None of the clock's %1 can be stored:\n\n%2\n\nNothing was stored.")
                   .arg(Counted(int(download.pigeons.size()), QStringLiteral("pigeon"),
                                QStringLiteral("pigeons")))
                   .arg(lines.mid(0, 20).join(QLatin1Char('\n'))));
        return false;
    }
    if (out.size() < size_t(lines.size()) ||
        !AskYesNo(
            QStringLiteral(
                "%1 of the clock's %2 cannot be stored:\n\n%3\n\nStore the other %4 without them? "
                "No stores nothing.")
                .arg(int(out.size()))
                .arg(Counted(int(download.pigeons.size()), QStringLiteral("pigeon"),
                             QStringLiteral("pigeons")))
                .arg(lines.mid(0, 20).join(QLatin1Char('\n')))
                .arg(Counted(left, QStringLiteral("pigeon"), QStringLiteral("pigeons"))),
            Translate(49)))
        return false;
    std::sort(out.begin(), out.end());
    for (auto it = out.rbegin(); it != out.rend(); ++it)
        download.pigeons.erase(download.pigeons.begin() + std::ptrdiff_t(*it));
    download.leftOut = int(out.size());
    return true;
}

// Everything read, in one transaction: new fanciers (active, so the fancier window lists
// them), then each fancier's list through the list door.
Status storeDownload(Download& download)
{
    // The whole database is copied first when lists are replaced.
    bool replaces = false;
    for (const ClockFancier& f : download.fanciers)
        replaces = replaces || f.replacePigeons;
    QString made;
    if (replaces) {
        const Status copied = Backups::AutomaticBackup(db(), QStringLiteral("download"), &made);
        if (!copied)
            return Status::failure(
                QStringLiteral("The automatic copy of the database could not be made, so nothing "
                               "was replaced: ") +
                copied.message);
    }
    if (!db().transaction())
        return Status::failure(db().lastError());
    Status step = Status::success();
    std::vector<QHash<QString, QVariant>> colours(download.fanciers.size());
    for (size_t i = 0; step && i < download.fanciers.size(); ++i) {
        if (download.fanciers[i].replacePigeons)
            step = coloursOf(download.fanciers[i].id, &colours[i]);
    }
    for (size_t i = 0; step && i < download.fanciers.size(); ++i) {
        ClockFancier& f = download.fanciers[i];
        if (f.id == 0) {
            QString error;
            const QVariant id =
                db().insertReturningId(QStringLiteral("INSERT INTO fanciers (licence, name, sort, "
                                                      "adress, zip, city, kxx, kyy, actief) "
                                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                       f.newRecord + QVariantList{true}, &error);
            if (!id.isValid()) {
                step = Status::failure(error);
                break;
            }
            f.id = id.toInt();
        }
        step = PigeonLists::ReplaceWithin(db(), PigeonLists::Table::Plomar(), f.id,
                                          listOf(download, int(i), colours[i]));
    }
    if (!step || !db().commit()) {
        const QString why = step ? db().lastError() : step.message;
        db().rollback();
        Backups::Discard(made);
        for (ClockFancier& f : download.fanciers) {
            if (!f.newRecord.isEmpty())
                f.id = 0;
        }
        return Status::failure(why);
    }
    return Status::success();
}

struct PigeonReply {
    QString record;
    bool end = false;
    bool cancelled = false;
};

// One pigeon request, asked again until the clock gives a record (at least needed
// characters; a shorter one counts as no answer) or says the list ended. Events run after
// every answer, also a busy one, so Cancel is always seen.
PigeonReply askForPigeon(int needed)
{
    for (;;) {
        const std::int16_t result = Exchange(WaitDownload);
        DoEvents();
        if (cancelled())
            return {{}, false, true};
        if (result != 0)
            continue;
        const QString record = ReplyChars(7, ReplyLength() + 6);
        if (ReplyStatus() == 1 || ReplyStatus() == 5)
            return {record, true, false};
        if (ReplyStatus() == 0 && ReplyLength() >= needed)
            return {record, false, false};
        AskAgain();
    }
}

QString sexOf(const QString& record)
{
    return record.mid(21, 1) == QLatin1String(" ") ? QStringLiteral(" ") : QStringLiteral("F");
}

// The end of a download that read its list to the end: stored, then shown.
bool finishDownload(ClockView& view, Download& download, QString* summary)
{
    if (!leaveOutFaulty(download)) {
        *summary = QStringLiteral("Nothing was stored.");
        return false;
    }
    const Status stored = storeDownload(download);
    if (!stored) {
        refuse(QStringLiteral(
                   "What was read from the clock was not stored; the database is unchanged.\n\n") +
               stored.message);
        *summary = QStringLiteral("Nothing was stored.");
        return false;
    }
    ModPLOMAR::SelectedFancierId = download.fanciers.front().id;
    view.ShowFancier();
    *summary = QStringLiteral("Read from the clock and stored: %1, %2%3.")
                   .arg(Counted(int(download.fanciers.size()), QStringLiteral("fancier"),
                                QStringLiteral("fanciers")),
                        Counted(int(download.pigeons.size()), QStringLiteral("pigeon"),
                                QStringLiteral("pigeons")),
                        download.leftOut > 0
                            ? QStringLiteral(" (%1 of the clock's left out)").arg(download.leftOut)
                            : QString());
    return true;
}

const QString kNothingStored = QStringLiteral("Read Clock ended early: nothing was stored.");

// The Omnira clock's pigeon records, one request each, until it says the list has ended:
// each goes to take (its number, the record cut to 22 characters, the record as sent).
// False when the user cancelled.
bool readOmniraPigeons(const std::function<void(int, const QString&, const QString&)>& take)
{
    for (int n = 0;; ++n) {
        BuildPigeonRequest(HighByte(n), LowByte(n), 2);
        const PigeonReply reply = askForPigeon(1);
        if (reply.cancelled)
            return false;
        if (reply.end)
            return true;
        take(n, (reply.record + QString(22, QLatin1Char(' '))).left(22), reply.record);
        DoEvents();
    }
}

} // namespace

namespace
{

// Pigeons by "country-year-band" as the clock shows them, each with its chip.
using PigeonKeys = QMultiMap<QString, QString>;

// The fancier's stored pigeons as the upload records put them: the key from the record's
// country, year and band (7 characters for the Omnira clock, 10 for the Fleety), the chip
// from its first 8 characters.
bool sentPigeons(int fancierId, bool fleety, PigeonKeys* sent)
{
    QSqlQuery q;
    if (!db().select(
            q,
            QStringLiteral(
                "SELECT elcode, country, year, band, sex, color FROM pigeons WHERE fancier = ?"),
            {fancierId}))
        return false;
    const int width = fleety ? 10 : 7;
    while (q.next()) {
        ClearRecordData();
        FillPigeonRecord(q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5),
                         fleety);
        const QString r = recordText(14 + width + 1);
        sent->insert(r.mid(8, 3).trimmed() + QLatin1Char('-') + r.mid(11, 2) + QLatin1Char('-') +
                         r.mid(14, width).trimmed(),
                     r.left(8));
    }
    return true;
}

QStringList differencesBetween(const PigeonKeys& sent, PigeonKeys clock)
{
    QStringList differences;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        if (clock.contains(it.key(), it.value())) {
            clock.remove(it.key(), it.value());
        } else if (clock.contains(it.key())) {
            const auto other = clock.find(it.key());
            differences << QStringLiteral("another chip in the clock: %1: %2 here, %3 in the clock")
                               .arg(it.key(), it.value(), other.value());
            clock.erase(other);
        } else {
            differences
                << QStringLiteral("missing in the clock: %1 (chip %2)").arg(it.key(), it.value());
        }
    }
    for (auto it = clock.cbegin(); it != clock.cend(); ++it)
        differences
            << QStringLiteral("in the clock, not sent: %1 (chip %2)").arg(it.key(), it.value());
    return differences;
}

// The check's last line; read tells whether the clock's list came in whole.
bool endCheck(ClockView& view, bool read, const QStringList& differences)
{
    Finish(view, !read ? QStringLiteral("The check ended before the clock's list was read.")
                 : differences.isEmpty()
                     ? QStringLiteral("The clock holds every pigeon as it was sent.")
                     : QStringLiteral("The clock's list differs from what was sent: %1.")
                           .arg(Counted(int(differences.size()), QStringLiteral("difference"),
                                        QStringLiteral("differences"))));
    return read;
}

} // namespace

bool CheckOmniraClock(int fancierId, ClockView& view, QStringList* differences)
{
    differences->clear();
    PigeonKeys sent, clock;
    if (!sentPigeons(fancierId, false, &sent))
        return false;
    auto conversation = [&]() -> bool {
        if (!Opening(view))
            return false;
        BuildOwnerRequest();
        const Asked owner = askForFancier(kFancierBytes);
        if (owner == Asked::Cancelled)
            return false;
        if (owner == Asked::NoFancier)
            return true; // every pigeon is missing
        return readOmniraPigeons([&](int n, const QString& r, const QString& record) {
            clock.insert(r.mid(8, 3).trimmed() + QLatin1Char('-') + r.mid(11, 2) +
                             QLatin1Char('-') + r.mid(14, 7).trimmed(),
                         r.left(8));
            view.SetStatus(QStringLiteral("Checking: %1 %2").arg(n + 1).arg(record));
        });
    };
    const bool read = conversation();
    if (read)
        *differences = differencesBetween(sent, clock);
    return endCheck(view, read, *differences);
}

bool CheckFleetyClock(int fancierId, ClockView& view, QStringList* differences)
{
    differences->clear();
    PigeonKeys sent, clock;
    if (!sentPigeons(fancierId, true, &sent))
        return false;
    // The fancier as the clock holds him: found among its fanciers by his licence.
    QString licence;
    {
        QSqlQuery q;
        if (!db().select(q, QStringLiteral("SELECT licence FROM fanciers WHERE id = ?"),
                         {fancierId}) ||
            !q.next())
            return false;
        ClearRecordData();
        FillFancierRecord(q.value(0), {}, {}, {}, {}, {}, {});
        licence = recordText(8);
    }
    auto conversation = [&]() -> bool {
        if (!Opening(view))
            return false;
        BuildSelectCommand(10);
        const Asked count = askForFancier(kCountBytes);
        if (count == Asked::Cancelled)
            return false;
        if (count == Asked::NoFancier)
            return true; // every pigeon is missing
        const int highest = ReplyBuffer[5];
        int own = -1;
        for (int i = 0; i <= highest && highest != 255 && own < 0; ++i) {
            BuildFancierRequest(Byte(i));
            const Asked asked = askForFancier(kFancierBytes);
            if (asked == Asked::Cancelled)
                return false;
            if (asked == Asked::NoFancier)
                break;
            if (fixedText(5, 12, 8, QStringLiteral("00000000")) == licence)
                own = i;
        }
        if (own < 0)
            return true; // the clock does not hold him: every pigeon is missing
        for (int n = 0;; ++n) {
            BuildPigeonBlockRequest(HighByte(n), LowByte(n), QStringLiteral("0000"),
                                    QStringLiteral("0000"));
            const PigeonReply reply = askForPigeon(kFleetyPigeonBytes);
            if (reply.cancelled)
                return false;
            if (reply.end)
                return true;
            if (ReplyBuffer[72] != own)
                continue; // another fancier's pigeon
            const QString& r = reply.record;
            clock.insert(r.mid(8, 3).trimmed() + QLatin1Char('-') + r.mid(11, 2) +
                             QLatin1Char('-') + r.mid(51, 10).trimmed(),
                         r.left(8));
            view.SetStatus(QStringLiteral("Checking: %1 %2").arg(n + 1).arg(r.left(24)));
            DoEvents();
        }
    };
    const bool read = conversation();
    if (read)
        *differences = differencesBetween(sent, clock);
    return endCheck(view, read, *differences);
}

bool CheckUploadedList(int protocol, int fancierId, ClockView& view, QStringList* differences)
{
    return protocol == ModPLOMAR::Fleety ? CheckFleetyClock(fancierId, view, differences)
                                         : CheckOmniraClock(fancierId, view, differences);
}

bool ReadOmniraClock(ClockView& view)
{
    QString summary = kNothingStored;
    auto conversation = [&]() -> bool {
        if (!Opening(view))
            return false;
        BuildOwnerRequest();
        const Asked owner = askForFancier(kFancierBytes);
        if (owner == Asked::Cancelled)
            return false;
        if (owner == Asked::NoFancier) {
            message(70, 49);
            return false;
        }
        Download download;
        if (takeFancier(view, download) < 0)
            return false;
        const bool listed = readOmniraPigeons([&](int n, const QString& r, const QString& record) {
            download.pigeons.push_back({0, r.mid(0, 8), r.mid(8, 3), r.mid(11, 2).trimmed(),
                                        QLatin1Char('0') + r.mid(14, 7), sexOf(r), QVariant()});
            view.SetStatus(QString::number(n + 1) + QLatin1Char(' ') + record);
        });
        return listed && finishDownload(view, download, &summary);
    };
    const bool done = conversation();
    Finish(view, summary);
    return done;
}

bool ReadFleetyClock(ClockView& view)
{
    QString summary = kNothingStored;
    auto conversation = [&]() -> bool {
        if (!Opening(view))
            return false;
        BuildSelectCommand(10);
        const Asked count = askForFancier(kCountBytes);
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
        Download download;
        std::vector<int> fancierTable(size_t(highest + 2), 0);
        for (int i = 0; i <= highest; ++i) {
            BuildFancierRequest(Byte(i));
            const Asked asked = askForFancier(kFancierBytes);
            if (asked == Asked::Cancelled)
                return false;
            if (asked == Asked::NoFancier) {
                message(70, 49);
                return false;
            }
            const int index = takeFancier(view, download);
            if (index < 0)
                return false;
            fancierTable[size_t(i)] = index;
        }
        for (int n = 0;; ++n) {
            BuildPigeonBlockRequest(HighByte(n), LowByte(n), QStringLiteral("0000"),
                                    QStringLiteral("0000"));
            const PigeonReply reply = askForPigeon(kFleetyPigeonBytes);
            if (reply.cancelled)
                return false;
            if (reply.end)
                break;
            const int owner = ReplyBuffer[72];
            if (owner > highest) {
                refuse(
                    QStringLiteral("Pigeon %1 of the clock names fancier number %2, but the clock "
                                   "holds fanciers 0 to %3 only; nothing was stored.")
                        .arg(n + 1)
                        .arg(owner)
                        .arg(highest));
                return false;
            }
            const QString& r = reply.record;
            const ClockPigeon pigeon{fancierTable[size_t(owner)],
                                     r.mid(0, 8),
                                     r.mid(8, 3),
                                     r.mid(11, 2).trimmed(),
                                     r.mid(51, 10),
                                     sexOf(r),
                                     r.mid(61, 4)};
            view.SetStatus(
                QStringLiteral("%1 %2 %3 %4")
                    .arg(n)
                    .arg(pigeon.elcode,
                         pigeon.country + pigeon.year + QLatin1Char('-') + pigeon.band + pigeon.sex,
                         pigeon.color.toString()));
            download.pigeons.push_back(pigeon);
            DoEvents();
        }
        return finishDownload(view, download, &summary);
    };
    const bool done = conversation();
    Finish(view, summary);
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
