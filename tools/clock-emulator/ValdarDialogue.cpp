#include "ValdarDialogue.h"

namespace
{
constexpr char kEsc = 27;
constexpr char kCr = 13;
const QByteArray kYes = QByteArrayLiteral("J\r");
const QByteArray kNo = QByteArrayLiteral("N\r");
} // namespace

// A record up to its CR, and with checked its checksum character after it.
bool ValdarDialogue::takeRecord(bool checked, QByteArray* record, bool* good)
{
    const qsizetype cr = m_buffer.indexOf(kCr);
    if (cr < 0 || (checked && m_buffer.size() < cr + 2))
        return false;
    const QByteArray body = m_buffer.left(cr + 1);
    *good = true;
    if (checked) {
        int sum = 0;
        for (const char c : body)
            sum += static_cast<unsigned char>(c);
        *good = char(sum % 256) == m_buffer.at(cr + 1);
    }
    m_buffer.remove(0, cr + (checked ? 2 : 1));
    *record = body.left(body.size() - 1);
    return true;
}

void ValdarDialogue::feed(const QByteArray& bytes,
                          const std::function<void(const QByteArray&)>& reply,
                          const std::function<bool(int)>& refuse,
                          const std::function<void(const QString&)>& log,
                          const std::function<std::optional<QByteArray>()>& chip)
{
    m_buffer += bytes;
    for (;;) {
        // The pigeons announced by a three-digit count may be more: a command ends them. A
        // command where a record was awaited begins anew too (the PC gave up on the last one).
        if (m_state != State::Idle && m_buffer.startsWith(kEsc)) {
            if (m_state != State::Pigeons)
                log(QStringLiteral("VALDAR ABANDONED"));
            m_state = State::Idle;
        }
        if (m_state == State::Idle) {
            if (m_buffer.size() < 2)
                return;
            if (m_buffer.at(0) != kEsc) {
                m_buffer.remove(0, 1); // not a command: skipped
                continue;
            }
            m_command = static_cast<unsigned char>(m_buffer.at(1));
            m_buffer.remove(0, 2);
            log(QStringLiteral("VALDAR ESC %1").arg(m_command));
            switch (m_command) {
            case 1:
                m_state = State::Fancier;
                break;
            case 10:
                m_state = State::Names;
                break;
            case 5:
                m_state = State::Count;
                break;
            case 8:
                m_state = State::BadgeCount;
                break;
            case 2: {
                // The fancier for the PC: licence 12 and name 20, in an answer of 100.
                const QByteArray fancier = m_model.valdarRecords().fancier.left(32);
                reply((fancier + QByteArray(100, ' ')).left(100));
                continue;
            }
            case 3: {
                // The antenna: the chip's ten hex digits and "00", then their checksum. No chip,
                // no answer. A refusal is a wrong checksum.
                const std::optional<QByteArray> held = chip ? chip() : std::nullopt;
                if (!held || held->isEmpty()) {
                    log(QStringLiteral("VALDAR ANTENNA none"));
                    continue;
                }
                QByteArray answer =
                    (m_antennaText.isEmpty() ? held->toHex().toUpper() : m_antennaText)
                        .leftJustified(12, '0')
                        .left(12);
                int sum = 0;
                for (const char c : answer)
                    sum += static_cast<unsigned char>(c);
                const bool wrong = refuse(3);
                answer += char((sum + (wrong ? 1 : 0)) % 256);
                log(QStringLiteral("VALDAR ANTENNA %1%2")
                        .arg(QString::fromLatin1(answer.left(12)),
                             wrong ? QStringLiteral(" wrong checksum") : QString()));
                reply(answer);
                continue;
            }
            case 6: {
                // The pigeon count; each record follows the PC's "J".
                const int count = int(m_model.valdarRecords().pigeons.size());
                reply((QByteArray("000") + QByteArray::number(count)).right(3) + kCr);
                m_next = 0;
                m_state = count > 0 ? State::Serving : State::Idle;
                continue;
            }
            default:
                reply(kNo);
                continue;
            }
            reply(kYes);
            continue;
        }
        if (m_state == State::Serving) {
            const qsizetype cr = m_buffer.indexOf(kCr);
            if (cr < 0)
                return;
            const bool acknowledged = m_buffer.startsWith('J');
            m_buffer.remove(0, cr + 1);
            const QList<QByteArray>& pigeons = m_model.valdarRecords().pigeons;
            if (!acknowledged || m_next >= pigeons.size()) {
                m_state = State::Idle;
                continue;
            }
            // 108 characters a record: the fields the PC reads, then blanks.
            reply((pigeons.at(m_next++) + QByteArray(108, ' ')).left(108));
            if (m_next >= pigeons.size())
                m_state = State::Idle; // its "J" ends the list
            continue;
        }
        QByteArray record;
        bool good = false;
        if (!takeRecord(m_state != State::Count, &record, &good))
            return;
        // Fault injection by record kind: the command's byte, or 0x80 + it for a count record.
        const bool counting = m_state == State::Count || m_state == State::BadgeCount;
        if (!good || refuse(counting ? 0x80 + m_command : m_command)) {
            log(QStringLiteral("VALDAR REFUSED %1")
                    .arg(QString::fromLatin1(record.toHex(' ').toUpper())));
            reply(kNo); // the same record comes again
            continue;
        }
        log(QStringLiteral("VALDAR RECORD %1")
                .arg(QString::fromLatin1(record.toHex(' ').toUpper())));
        ClockModel::Valdar& v = m_model.valdar();
        switch (m_state) {
        case State::Fancier:
            v = {};
            v.fancier = record;
            m_state = State::Idle;
            break;
        case State::Names:
            v.names = record;
            m_state = State::Idle;
            break;
        case State::Count:
            // Three digits say the count; 2,000 pigeons say "000" and come all the same, so
            // the pigeons are taken until the next command.
            v.pigeons.clear();
            m_received = 0;
            m_state = State::Pigeons;
            break;
        case State::Pigeons:
            ++m_received;
            if (m_damage > 0 && m_received == m_damage) {
                log(QStringLiteral("VALDAR LOST pigeon %1").arg(m_received));
                break; // acknowledged all the same
            }
            if (m_damage > 0 && m_received == m_damage + 1 && record.size() >= 24) {
                record[23] = record.at(23) == '0' ? '1' : '0';
                log(QStringLiteral("VALDAR CHANGED the chip of pigeon %1").arg(m_received));
            }
            v.pigeons << record;
            // The count holds three digits only: more pigeons may follow than it said, so the
            // list stays open until the next command.
            break;
        case State::BadgeCount:
            v.badges.clear();
            m_left = record.toInt();
            m_state = m_left > 0 ? State::Badges : State::Idle;
            break;
        case State::Badges:
            v.badges << record;
            if (--m_left <= 0)
                m_state = State::Idle;
            break;
        case State::Idle:
        case State::Serving:
            break;
        }
        reply(kYes);
    }
}
