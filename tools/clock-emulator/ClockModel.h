#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What the emulated clock and its antenna know and how they answer one packet.
class ClockModel
{
public:
    enum class Type { Omnira, Fleety, LittleValdor, Valdar };

    struct Pigeon {
        int fancier = 0; // the clock's fancier number
        int number = 0;  // record number of the upload
        QByteArray elcode, country, year, band, sex, colour;
        QByteArray raw; // when set, the record as the clock answers it, whatever its length
    };

    static std::optional<Type> parseType(const QString& name);
    static QString typeName(Type type);

    explicit ClockModel(Type type);
    Type type() const { return m_type; }
    void setStatusText(const QByteArray& text) { m_statusText = text; }
    // A clock that loses uploaded pigeon record n (acknowledged, not kept) and keeps the
    // next one with another chip; 0: none.
    void setDamage(int n) { m_damage = n; }

    // What the Valdar dialogue stored: the records as received, without CR and checksum.
    struct Valdar {
        QByteArray fancier, names;
        QList<QByteArray> pigeons, badges;
    };
    Valdar& valdar()
    {
        m_changed = true;
        return m_valdar;
    }
    const Valdar& valdarRecords() const { return m_valdar; }
    // The clock's own texts as the last language stream brought them.
    void setLanguage(const QList<QByteArray>& texts)
    {
        m_language = texts;
        m_changed = true;
    }
    const QList<QByteArray>& language() const { return m_language; }

    bool load(const QString& path, QString* error);
    bool save(const QString& path, QString* error) const;

    // The reply to a packet, or nothing for a chip read that must wait for a chip.
    // Misbehaviour is the caller's business; this is the well-behaved clock.
    std::optional<QByteArray> answer(const QByteArray& packet);
    // The reply to a chip read when no chip comes.
    QByteArray noChipReply() const;
    bool changed() const { return m_changed; }
    void clearChanged() { m_changed = false; }

    // Chips in front of the antenna, in the order they are presented. Typed chips are read
    // before the rest of the script: somebody holds them at the antenna now.
    void presentChip(const QByteArray& fiveBytes, bool typed = false);
    void presentSameChip(bool typed = false);
    void presentNoChip(bool typed = false);
    bool chipWaiting() const { return !m_chips.isEmpty() || !m_typed.isEmpty(); }
    // The next chip in front of the antenna (five bytes), empty for "none", nothing when no
    // chip waits.
    std::optional<QByteArray> takeChip();

    const QList<QByteArray>& fanciers() const { return m_fanciers; }
    const QList<Pigeon>& pigeons() const { return m_pigeons; }
    int lastSelect() const { return m_lastSelect; }
    bool antennaOpen() const { return m_antennaOpen; }

private:
    QByteArray reply(std::uint8_t code, std::uint8_t status, const QByteArray& data,
                     bool antenna = false, int lengthOverride = -1) const;
    QByteArray fancierUpload(const QByteArray& record);
    QByteArray pigeonUpload(int number, const QByteArray& record);
    QByteArray omniraRecord(const Pigeon& p) const;
    QByteArray fleetyRecord(const Pigeon& p) const;
    QList<Pigeon> pigeonsOf(int fancier) const;
    std::optional<QByteArray> chipRead(std::uint8_t code);

    enum class ChipKind { Code, Same, None };
    struct Chip {
        ChipKind kind = ChipKind::None;
        QByteArray code;
    };

    Type m_type;
    QByteArray m_statusText;
    QList<QByteArray> m_fanciers; // 100-byte records; the Omnira clock holds one
    QList<Pigeon> m_pigeons;
    Valdar m_valdar;
    QList<QByteArray> m_language;
    int m_damage = 0;
    int m_current = 0;
    int m_lastSelect = -1;
    bool m_antennaOpen = false;
    bool m_changed = false;
    QList<Chip> m_chips;
    QList<Chip> m_typed;
    QByteArray m_lastChip;
};
