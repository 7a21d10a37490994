#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The clock's texts as the PC streams them after the language command: ESC, each text
// followed by a zero byte, ESC. Nothing is answered on the line.
class LanguageStream
{
public:
    // The language command was accepted: the stream may begin.
    void begin();
    bool active() const { return m_state != State::Off; }
    // Takes bytes of the stream; returns what follows its closing ESC (frames again). A
    // complete, well-framed stream is handed to store; a faulty one is only logged.
    QByteArray feed(const QByteArray& bytes,
                    const std::function<void(const QList<QByteArray>&)>& store,
                    const std::function<void(const QString&)>& log);

private:
    enum class State { Off, Opening, Texts };
    State m_state = State::Off;
    QByteArray m_current;
    QList<QByteArray> m_texts;
    bool m_faulty = false;
};
