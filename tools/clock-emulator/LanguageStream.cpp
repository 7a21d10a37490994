/*
 * Parses the language stream byte by byte across any number of feed() calls, keeping the texts so
 * far between calls. begin() arms it; the first byte must be ESC, each zero byte closes one text,
 * and the next ESC ends the stream and hands back the bytes after it.
 */
#include "LanguageStream.h"

namespace
{
constexpr char kEsc = 27;
}

void LanguageStream::begin()
{
    m_state = State::Opening;
    m_current.clear();
    m_texts.clear();
    m_faulty = false;
}

QByteArray LanguageStream::feed(const QByteArray& bytes,
                                const std::function<void(const QList<QByteArray>&)>& store,
                                const std::function<void(const QString&)>& log)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // Only the very first byte after begin() is checked for ESC; a non-ESC byte there returns
        // the whole rest of the chunk unread.
        if (m_state == State::Opening) {
            if (c != kEsc) {
                // Not a stream after all: the PC went on with frames.
                log(QStringLiteral("LANGUAGE no stream (it does not begin with ESC)"));
                m_state = State::Off;
                return bytes.mid(i);
            }
            m_state = State::Texts;
            continue;
        }
        // Bytes after the last zero byte and before the closing ESC make the stream faulty, so
        // nothing is stored.
        if (c == kEsc) {
            if (!m_current.isEmpty()) {
                log(QStringLiteral("LANGUAGE FAULT the last text has no zero byte"));
                m_faulty = true;
            }
            if (m_faulty) {
                log(QStringLiteral("LANGUAGE REFUSED %1 texts").arg(m_texts.size()));
            } else {
                log(QStringLiteral("LANGUAGE STORED %1 texts").arg(m_texts.size()));
                store(m_texts);
            }
            m_state = State::Off;
            return bytes.mid(i + 1);
        }
        if (c == '\0') {
            m_texts << m_current;
            m_current.clear();
        } else {
            m_current.append(c);
        }
    }
    // The whole chunk was taken and the stream is still open, so nothing is left for the frame
    // reader.
    return {};
}
