#pragma once

#include "ClockModel.h"

#include <QByteArray>
#include <functional>
#include <optional>

// The Valdar clock's own dialogue on the line: ESC commands, text records ending in CR and
// a checksum character, and answers that begin with "J" (accepted) or "N" (sent again).
class ValdarDialogue
{
public:
    explicit ValdarDialogue(ClockModel& model) : m_model(model) {}

    // A clock that loses pigeon record n of a list (acknowledged, not kept) and keeps the next
    // one with another chip; 0: none.
    void setDamage(int n) { m_damage = n; }
    // An antenna that answers these twelve characters (with a right checksum) whatever chip it
    // holds: a damaged reader. Empty: the chip's code.
    void setAntennaText(const QByteArray& text) { m_antennaText = text; }
    // True while a command or the records it announced are under way.
    bool busy() const { return m_state != State::Idle || !m_buffer.isEmpty(); }
    // Takes bytes from the line; answers go out through reply. refuse(code) says whether the
    // answer to this command's step is to be a refusal (fault injection). chip() gives the
    // chip in front of the antenna (five bytes), or nothing when none comes.
    void feed(const QByteArray& bytes, const std::function<void(const QByteArray&)>& reply,
              const std::function<bool(int code)>& refuse,
              const std::function<void(const QString&)>& log,
              const std::function<std::optional<QByteArray>()>& chip = {});

private:
    enum class State { Idle, Fancier, Names, Count, Pigeons, BadgeCount, Badges, Serving };
    bool takeRecord(bool checked, QByteArray* record, bool* good);

    ClockModel& m_model;
    State m_state = State::Idle;
    int m_command = 0;
    int m_left = 0; // records still to come
    int m_next = 0; // the next pigeon record served to the PC
    int m_damage = 0;
    int m_received = 0; // pigeon records of the list under way
    QByteArray m_antennaText;
    QByteArray m_buffer;
};
