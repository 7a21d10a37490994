#include "shell/Csv.h"

#include "platform/junior/AnsiText.h"
#include "shell/ValueText.h"

#include <QStringDecoder>

namespace Csv
{

QChar LocaleSeparator()
{
    return DecimalSeparator() == 44 ? QLatin1Char(';') : QLatin1Char(',');
}

namespace
{
// A cell a spreadsheet would take for a formula ("=", "+", "-", "@", a tab or CR first),
// also behind apostrophes of its own: those get one more, so reading takes back exactly the
// one writing put there.
bool looksLikeFormula(const QString& cell)
{
    int at = 0;
    while (at < cell.size() && cell.at(at) == QLatin1Char('\''))
        ++at;
    if (at >= cell.size())
        return false;
    const QChar c = cell.at(at);
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('@') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}
} // namespace

QByteArray Write(const QList<QStringList>& rows, QChar separator)
{
    QString text;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (QString f : row) {
            // Never a formula a spreadsheet would run: the usual apostrophe in front, taken
            // off again when the file is read.
            if (looksLikeFormula(f))
                f.prepend(QLatin1Char('\''));
            // Quoted when it holds a character any reader might take for a separator or a
            // line end, so a file written here always reads back as it was written.
            const bool quoted = f.contains(separator) || f.contains(QLatin1Char('"')) ||
                                f.contains(QLatin1Char('\n')) || f.contains(QLatin1Char('\r')) ||
                                f.contains(QLatin1Char('\t')) || f.contains(QLatin1Char(';')) ||
                                f.contains(QLatin1Char(',')) || f != f.trimmed();
            fields << (quoted ? QLatin1Char('"') +
                                    QString(f).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                                    QLatin1Char('"')
                              : f);
        }
        text += fields.join(separator) + QStringLiteral("\r\n");
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

const QString AnsiHint =
    QStringLiteral("If the file was saved as ANSI (Windows-1252), read it as ANSI.");

namespace
{

// UTF-16 without its mark: one byte of every two is zero in the first characters of a file
// of Latin letters and digits.
int utf16Order(const QByteArray& data)
{
    const qsizetype n = qMin<qsizetype>(data.size() & ~qsizetype(1), 200);
    if (n < 4)
        return 0;
    int evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        evenZeros += data.at(i) == 0 ? 1 : 0;
        oddZeros += data.at(i + 1) == 0 ? 1 : 0;
    }
    if (oddZeros * 10 >= n / 2 * 9 && evenZeros == 0)
        return 1; // little-endian
    if (evenZeros * 10 >= n / 2 * 9 && oddZeros == 0)
        return 2; // big-endian
    return 0;
}

bool decode(const QByteArray& bytes, Encoding encoding, QString* text, QString* error)
{
    // A byte-order mark says what the file is, whatever was asked.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
                        bytes.startsWith("\xFE\xFF");
    if (encoding == Encoding::Ansi && !marked) {
        *text = AnsiText::Decode(bytes);
        return true;
    }
    QByteArray data = bytes;
    QStringConverter::Encoding unicode = QStringConverter::Utf8;
    if (data.startsWith("\xEF\xBB\xBF")) {
        data.remove(0, 3);
    } else if (data.startsWith("\xFF\xFE")) {
        unicode = QStringConverter::Utf16LE;
        data.remove(0, 2);
    } else if (data.startsWith("\xFE\xFF")) {
        unicode = QStringConverter::Utf16BE;
        data.remove(0, 2);
    } else if (const int order = utf16Order(data)) {
        unicode = order == 1 ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    }
    QStringDecoder decoder(unicode);
    *text = decoder.decode(data);
    if (!decoder.hasError())
        return true;
    // The first line that is not UTF-8, for the message.
    int line = 1;
    const QList<QByteArray> lines = data.split('\n');
    for (const QByteArray& l : lines) {
        QStringDecoder one(unicode);
        (void)QString(one.decode(l));
        if (one.hasError())
            break;
        ++line;
    }
    if (error)
        *error = QStringLiteral("Line %1 is not UTF-8 text. %2")
                     .arg(qMin(line, int(lines.size())))
                     .arg(AnsiHint);
    return false;
}

} // namespace

bool Read(const QByteArray& bytes, QList<Row>* rows, QString* error, Encoding encoding)
{
    rows->clear();
    QString text;
    if (!decode(bytes, encoding, &text, error))
        return false;
    // The separator the header line uses most, outside quotes.
    QChar separator = QLatin1Char(',');
    {
        int counts[3] = {0, 0, 0};
        const QChar candidates[3] = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')};
        bool inQuotes = false;
        for (const QChar c : text) {
            if (c == QLatin1Char('"'))
                inQuotes = !inQuotes;
            if (!inQuotes && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
                break;
            for (int i = 0; i < 3; ++i)
                counts[i] += !inQuotes && c == candidates[i] ? 1 : 0;
        }
        int best = 1;
        for (int i = 0; i < 3; ++i)
            best = counts[i] > counts[best] ? i : best;
        separator = candidates[best];
    }
    Row row;
    QString field;
    bool inQuotes = false, quotedField = false, any = false;
    int line = 1;
    row.line = 1;
    auto endField = [&] {
        QString value = quotedField ? field : field.trimmed();
        // A cell written with the apostrophe that keeps a spreadsheet from running it.
        if (value.size() > 1 && value.at(0) == QLatin1Char('\'') && looksLikeFormula(value))
            value.remove(0, 1);
        row.fields << value;
        field.clear();
        quotedField = false;
    };
    auto endRow = [&] {
        endField();
        const bool blank = row.fields.size() == 1 && row.fields.constFirst().isEmpty();
        if (!blank)
            rows->append(row);
        row = Row();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        any = true;
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == QLatin1Char('\n') ||
                    (c == QLatin1Char('\r') &&
                     (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n'))))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && field.trimmed().isEmpty()) {
            inQuotes = true;
            quotedField = true;
            field.clear();
        } else if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                   text.at(i + 1) == QLatin1Char('\n')) {
            continue;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // A line ends with LF, CR LF, or CR alone (as some spreadsheets save).
            endRow();
            row.line = ++line;
        } else if (!quotedField) {
            field += c;
        }
    }
    if (inQuotes) {
        if (error)
            *error = QStringLiteral("Line %1: a quoted field is not closed.").arg(row.line);
        return false;
    }
    if (any && (!field.isEmpty() || !row.fields.isEmpty() || quotedField))
        endRow();
    return true;
}

} // namespace Csv
