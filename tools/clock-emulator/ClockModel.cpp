/*
 * Emulates a pigeon clock's side of a byte-packet exchange. answer takes a request whose byte 2 is
 * a command code, byte 3 a payload length and bytes 4 onward the payload, and returns a reply
 * built by reply: a five-byte header followed by data. Fanciers are kept as 100-byte records and
 * pigeons as parsed fields. A fancier upload sets m_current, and each later pigeon upload is filed
 * under that index, so fanciers must be sent before their pigeons. Chips queued by the present
 * methods are handed out by chipRead, typed ones first, while load and save keep the state as
 * JSON, converting texts through AnsiText.
 */
#include "ClockModel.h"

#include "platform/junior/AnsiText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

namespace
{

// Second header byte of each reply that does not use the antenna header.
constexpr std::uint8_t kClock = 0x82;
constexpr std::uint8_t kStatusDone = 0;
constexpr std::uint8_t kStatusEnd = 1;
constexpr std::uint8_t kStatusNoChip = 1;

// Pads with pad, then cuts to width: fixed("AB", 4, '0') gives "AB00", and a longer text loses its
// right end.
QByteArray fixed(const QByteArray& text, int width, char pad = ' ')
{
    return (text + QByteArray(width, pad)).left(width);
}

// Right-justifies within width spaces: rightAligned("568", 7) gives four spaces then 568, and a
// longer text keeps only its last width characters.
QByteArray rightAligned(const QByteArray& text, int width)
{
    return (QByteArray(width, ' ') + text).right(width);
}

// The clock keeps its texts in the clubs' ANSI code page, as the program sends them.
QString text(const QByteArray& bytes)
{
    return AnsiText::Decode(bytes);
}

// A JSON value that is not a string gives an empty QString and so empty bytes.
QByteArray bytes(const QJsonValue& value)
{
    return AnsiText::Encode(value.toString());
}

} // namespace

// Matching ignores case, hyphens and spaces, so "Little-Valdor" and "little valdor" both give
// LittleValdor; any other name gives nullopt.
std::optional<ClockModel::Type> ClockModel::parseType(const QString& name)
{
    const QString n = name.toLower().remove(QLatin1Char('-')).remove(QLatin1Char(' '));
    if (n == QLatin1String("omnira"))
        return Type::Omnira;
    if (n == QLatin1String("fleety"))
        return Type::Fleety;
    if (n == QLatin1String("littlevaldor"))
        return Type::LittleValdor;
    if (n == QLatin1String("valdar"))
        return Type::Valdar;
    return std::nullopt;
}

QString ClockModel::typeName(Type type)
{
    switch (type) {
    case Type::Omnira:
        return QStringLiteral("Omnira");
    case Type::Fleety:
        return QStringLiteral("Fleety");
    case Type::LittleValdor:
        return QStringLiteral("Little Valdor");
    case Type::Valdar:
        return QStringLiteral("Valdar");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

ClockModel::ClockModel(Type type) : m_type(type)
{
    // For LittleValdor this is "LITTLE VALDOR READY", the data returned to status request 0x50.
    m_statusText = typeName(type).toUpper().toLatin1() + " READY";
}

bool ClockModel::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return true; // an empty clock; the file is written at the first change
    // error is written without a null check, so callers pass a valid pointer whenever a failure
    // can happen.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (doc.isNull()) {
        *error = parseError.errorString();
        return false;
    }
    // The clock type is not read from the file; the one given to the constructor stays.
    const QJsonObject root = doc.object();
    // Clearing comes only after a successful parse, so an unreadable file leaves the current state
    // untouched.
    m_fanciers.clear();
    m_pigeons.clear();
    const QJsonObject valdar = root.value(QStringLiteral("valdar")).toObject();
    // Reset first, so keys missing from the file leave empty fields rather than old ones.
    m_valdar = {};
    m_valdar.fancier = bytes(valdar.value(QStringLiteral("fancier")));
    m_valdar.names = bytes(valdar.value(QStringLiteral("names")));
    for (const QJsonValue& p : valdar.value(QStringLiteral("pigeons")).toArray())
        m_valdar.pigeons << bytes(p);
    for (const QJsonValue& b : valdar.value(QStringLiteral("badges")).toArray())
        m_valdar.badges << bytes(b);
    m_language.clear();
    for (const QJsonValue& t : root.value(QStringLiteral("language")).toArray())
        m_language << bytes(t);
    // Each fancier is padded or cut to 100 bytes, the length of an upload record.
    for (const QJsonValue& f : root.value(QStringLiteral("fanciers")).toArray())
        m_fanciers << fixed(bytes(f), 100);
    for (const QJsonValue& v : root.value(QStringLiteral("pigeons")).toArray()) {
        const QJsonObject o = v.toObject();
        Pigeon p;
        // Missing numbers read as 0, the default of toInt.
        p.fancier = o.value(QStringLiteral("fancier")).toInt();
        p.number = o.value(QStringLiteral("number")).toInt();
        p.elcode = bytes(o.value(QStringLiteral("elcode")));
        p.country = bytes(o.value(QStringLiteral("country")));
        p.year = bytes(o.value(QStringLiteral("year")));
        p.band = bytes(o.value(QStringLiteral("band")));
        p.sex = bytes(o.value(QStringLiteral("sex")));
        p.colour = bytes(o.value(QStringLiteral("colour")));
        p.raw = bytes(o.value(QStringLiteral("raw")));
        m_pigeons << p;
    }
    return true;
}

bool ClockModel::save(const QString& path, QString* error) const
{
    QJsonArray fanciers;
    for (const QByteArray& f : m_fanciers)
        fanciers << text(f);
    QJsonArray pigeons;
    for (const Pigeon& p : m_pigeons) {
        QJsonObject o{{"fancier", p.fancier},     {"number", p.number},
                      {"elcode", text(p.elcode)}, {"country", text(p.country)},
                      {"year", text(p.year)},     {"band", text(p.band)},
                      {"sex", text(p.sex)},       {"colour", text(p.colour)}};
        // raw, the valdar section and the language list are written only when non-empty.
        if (!p.raw.isEmpty())
            o.insert(QStringLiteral("raw"), text(p.raw));
        pigeons << o;
    }
    QJsonObject root{{"clock", typeName(m_type)}, {"fanciers", fanciers}, {"pigeons", pigeons}};
    if (!m_valdar.fancier.isEmpty()) {
        QJsonArray valdarPigeons, valdarBadges;
        for (const QByteArray& p : m_valdar.pigeons)
            valdarPigeons << text(p);
        for (const QByteArray& b : m_valdar.badges)
            valdarBadges << text(b);
        root.insert(QStringLiteral("valdar"), QJsonObject{{"fancier", text(m_valdar.fancier)},
                                                          {"names", text(m_valdar.names)},
                                                          {"pigeons", valdarPigeons},
                                                          {"badges", valdarBadges}});
    }
    if (!m_language.isEmpty()) {
        QJsonArray texts;
        for (const QByteArray& t : m_language)
            texts << text(t);
        root.insert(QStringLiteral("language"), texts);
    }
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed save
    // leaves the previous file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(root).toJson());
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// The header is two bytes chosen by antenna, then the code, a length and the status, followed by
// the data. lengthOverride lets the length byte count only part of the data, as pigeon replies do
// when they echo the two number bytes. The whole reply is cut to 129 bytes.
QByteArray ClockModel::reply(std::uint8_t code, std::uint8_t status, const QByteArray& data,
                             bool antenna, int lengthOverride) const
{
    QByteArray bytes;
    bytes.append(char(antenna ? 0x33 : 0x6C));
    bytes.append(char(antenna ? 0x00 : kClock));
    bytes.append(char(code));
    bytes.append(char(lengthOverride >= 0 ? lengthOverride : data.size()));
    bytes.append(char(status));
    bytes.append(data);
    return bytes.left(129);
}

std::optional<QByteArray> ClockModel::answer(const QByteArray& packet)
{
    // Too short to hold a code, so the answer uses code 0 and status 0xFF.
    if (packet.size() < 4)
        return reply(0, 0xFF, {});
    const auto code = std::uint8_t(packet.at(2));
    const int n = std::uint8_t(packet.at(3));
    // mid takes fewer than n bytes if the packet is short, and byteAt reads missing payload bytes
    // as 0, so a truncated request is read only within its bounds.
    const QByteArray payload = packet.mid(4, n);
    auto byteAt = [&](int i) { return i < payload.size() ? std::uint8_t(payload.at(i)) : 0; };

    switch (code) {
    case 0x50: // status request
        return reply(code, kStatusDone, m_statusText);
    case 0x56: // finish
        return reply(code, kStatusDone, {});
    case 0xF0: // language command
        return reply(code, kStatusDone, {});
    case 0xFA: // select
        m_lastSelect = byteAt(0);
        // Select 10 answers with the index of the last fancier as one byte, so three stored
        // fanciers give 2; with none stored it answers with the end status.
        if (m_lastSelect == 10) {
            if (m_fanciers.isEmpty())
                return reply(code, kStatusEnd, {});
            return reply(code, kStatusDone, QByteArray(1, char(m_fanciers.size() - 1)));
        }
        return reply(code, kStatusDone, {});
    case 0x51: // fancier request (one byte) or fancier upload (100 bytes)
        // A payload of at least 100 bytes is an upload of its first 100 bytes; anything shorter is
        // a one-byte index, answered with the end status past the last fancier.
        if (n >= 100)
            return fancierUpload(payload.left(100));
        if (byteAt(0) >= m_fanciers.size())
            return reply(code, kStatusEnd, {});
        return reply(code, kStatusDone, m_fanciers.at(byteAt(0)));
    case 0x52: { // pigeon request (two bytes) or pigeon upload
        // Big-endian: bytes 0x01 0x02 give 258.
        const int number = byteAt(0) * 256 + byteAt(1);
        if (n > 2)
            return pigeonUpload(number, payload.mid(2));
        // Requests always read the pigeons of fancier 0, the only index m_current takes outside
        // Fleety uploads.
        const QList<Pigeon> list = pigeonsOf(0);
        if (number >= list.size())
            return reply(code, kStatusEnd, {});
        const QByteArray record = omniraRecord(list.at(number));
        // The two number bytes are echoed ahead of the record, while the length byte counts only
        // the record.
        return reply(code, kStatusDone, payload.left(2) + record, false, int(record.size()));
    }
    case 0x58: { // pigeon block request
        const int number = byteAt(0) * 256 + byteAt(1);
        // A sorted copy numbers the pigeons of all fanciers in one sequence, by fancier then
        // number, without reordering m_pigeons.
        QList<Pigeon> all = m_pigeons;
        std::stable_sort(all.begin(), all.end(), [](const Pigeon& a, const Pigeon& b) {
            return a.fancier != b.fancier ? a.fancier < b.fancier : a.number < b.number;
        });
        if (number >= all.size())
            return reply(code, kStatusEnd, {});
        const QByteArray record = fleetyRecord(all.at(number));
        return reply(code, kStatusDone, payload.left(2) + record, false, int(record.size()));
    }
    case 0xCA:
        // Codes 0xCA, 0xCB and 0xA0 reply with the antenna header; 0xCA and 0xCB also set
        // m_antennaOpen.
        m_antennaOpen = true;
        return reply(code, kStatusDone, {}, true);
    case 0xCB:
        m_antennaOpen = false;
        return reply(code, kStatusDone, {}, true);
    case 0xA0:
        return reply(code, kStatusDone, {}, true);
    case 0xB7:
        return chipRead(code);
    default:
        // Unknown codes get status 0xFF.
        return reply(code, 0xFF, {});
    }
}

QByteArray ClockModel::fancierUpload(const QByteArray& record)
{
    // Fleety keeps many fanciers matched on the first 8 bytes, replacing a match in place or else
    // appending. Other types keep exactly one record, replacing any earlier one.
    if (m_type == Type::Fleety) {
        const QByteArray licence = record.left(8);
        auto found = std::find_if(m_fanciers.begin(), m_fanciers.end(),
                                  [&](const QByteArray& f) { return f.left(8) == licence; });
        if (found != m_fanciers.end()) {
            *found = record;
            // m_current records which fancier the following pigeon uploads belong to.
            m_current = int(found - m_fanciers.begin());
        } else {
            m_fanciers << record;
            m_current = int(m_fanciers.size() - 1);
        }
    } else {
        m_fanciers = {record};
        m_current = 0;
    }
    m_changed = true;
    return reply(0x51, kStatusDone, {});
}

QByteArray ClockModel::pigeonUpload(int number, const QByteArray& record)
{
    // Only number 0 with the 999999 prefix counts as the marker; it drops every pigeon of
    // m_current and stores nothing.
    if (number == 0 && record.startsWith("999999")) {
        // The marker: the list of the fancier just sent begins again.
        m_pigeons.erase(std::remove_if(m_pigeons.begin(), m_pigeons.end(),
                                       [&](const Pigeon& p) { return p.fancier == m_current; }),
                        m_pigeons.end());
    } else {
        // Records of 29 bytes or more use the Fleety layout, with a 10-byte band at 14, sex at 24
        // and colour at 25 to 28. Shorter ones use the Omnira layout, with a 7-byte band at 14,
        // sex at 21, and byte 13 skipped.
        const bool fleety = record.size() >= 29;
        Pigeon p;
        p.fancier = m_current;
        p.number = number;
        p.elcode = record.mid(0, 8);
        p.country = record.mid(8, 3);
        p.year = record.mid(11, 2);
        p.band = record.mid(14, fleety ? 10 : 7);
        p.sex = record.mid(fleety ? 24 : 21, 1);
        p.colour = fleety ? record.mid(25, 4) : QByteArray();
        // With m_damage set, pigeon m_damage is acknowledged but dropped, leaving m_changed unset.
        // The next pigeon is stored with the last chip character flipped between 0 and 1, any
        // other character becoming 0; for example, with m_damage 3, pigeon 4 with a chip ending in
        // 0 is stored ending in 1.
        if (m_damage > 0 && number == m_damage)
            return reply(0x52, kStatusDone, {}); // acknowledged, not kept
        if (m_damage > 0 && number == m_damage + 1 && p.elcode.size() == 8)
            p.elcode[7] = p.elcode.at(7) == '0' ? '1' : '0';
        // Removes any pigeon with the same fancier and number first, so a resend replaces rather
        // than duplicates.
        m_pigeons.erase(std::remove_if(m_pigeons.begin(), m_pigeons.end(),
                                       [&](const Pigeon& q) {
                                           return q.fancier == p.fancier && q.number == number;
                                       }),
                        m_pigeons.end());
        m_pigeons << p;
    }
    m_changed = true;
    return reply(0x52, kStatusDone, {});
}

QList<ClockModel::Pigeon> ClockModel::pigeonsOf(int fancier) const
{
    QList<Pigeon> list;
    for (const Pigeon& p : m_pigeons) {
        if (p.fancier == fancier)
            list << p;
    }
    // The stable sort keeps upload order among equal numbers.
    std::stable_sort(list.begin(), list.end(),
                     [](const Pigeon& a, const Pigeon& b) { return a.number < b.number; });
    return list;
}

// The 22 characters of a pigeon as the Omnira clock keeps it: chip, country, year, "-",
// band in 7, sex.
QByteArray ClockModel::omniraRecord(const Pigeon& p) const
{
    // A stored raw record is returned as is, without the layout below.
    if (!p.raw.isEmpty())
        return p.raw;
    // The band is trimmed, then right-aligned: "  568" becomes four spaces followed by 568.
    return fixed(p.elcode, 8, '0') + fixed(p.country, 3) + fixed(p.year, 2, '0') + "-" +
           rightAligned(p.band.trimmed(), 7) + fixed(p.sex, 1);
}

// The Fleety clock's 66 characters: the Omnira part, free space up to position 51, the
// band in 10 at 52-61, the colour at 62-65 and the fancier number as a byte at 66.
QByteArray ClockModel::fleetyRecord(const Pigeon& p) const
{
    if (!p.raw.isEmpty())
        return p.raw;
    QByteArray record = omniraRecord(p);
    // The Omnira part is 22 bytes, so 29 spaces bring it to 51; the 10-byte band, 4-byte colour
    // and one fancier byte then make 66.
    record += QByteArray(51 - record.size(), ' ');
    record += rightAligned(p.band.trimmed(), 10);
    record += fixed(p.colour, 4);
    record += char(p.fancier);
    return record;
}

// Queues a five-byte code; typed entries go to m_typed, which takeChip serves before m_chips.
void ClockModel::presentChip(const QByteArray& fiveBytes, bool typed)
{
    (typed ? m_typed : m_chips) << Chip{ChipKind::Code, fiveBytes};
}

// Same repeats the last non-empty code read.
void ClockModel::presentSameChip(bool typed)
{
    (typed ? m_typed : m_chips) << Chip{ChipKind::Same, {}};
}

// None makes that read answer with the no-chip reply.
void ClockModel::presentNoChip(bool typed)
{
    (typed ? m_typed : m_chips) << Chip{ChipKind::None, {}};
}

QByteArray ClockModel::noChipReply() const
{
    // Uses the antenna header and the no-chip status, always under the chip-read code 0xB7.
    return reply(0xB7, kStatusNoChip, {}, true);
}

std::optional<QByteArray> ClockModel::takeChip()
{
    if (!chipWaiting())
        return std::nullopt;
    // Typed chips are served before presented ones.
    const Chip chip = m_typed.isEmpty() ? m_chips.takeFirst() : m_typed.takeFirst();
    QByteArray value;
    if (chip.kind == ChipKind::Code)
        value = chip.code;
    else if (chip.kind == ChipKind::Same)
        value = m_lastChip;
    // Only a real code updates m_lastChip, so None, or a Same with no earlier code, yields empty
    // bytes and keeps the previous code.
    if (!value.isEmpty())
        m_lastChip = value;
    return value;
}

std::optional<QByteArray> ClockModel::chipRead(std::uint8_t code)
{
    const std::optional<QByteArray> chip = takeChip();
    // With no chip waiting, answer returns nullopt and no reply is sent.
    if (!chip)
        return std::nullopt;
    const QByteArray value = *chip;
    // An empty value becomes the no-chip reply; a five-byte code gives length byte 7, the two
    // antenna bytes plus the code.
    if (value.isEmpty())
        return noChipReply();
    // Bytes 5 and 6 name the antenna; the chip code follows in bytes 7 to 11.
    return reply(code, kStatusDone, QByteArray("\x00\x01", 2) + value, true);
}
