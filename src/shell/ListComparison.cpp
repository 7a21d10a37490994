/*
 * Matches the sent (band key, chip) pairs against the clock's pairs through a multimap, so a band
 * listed twice counts as two pigeons. Each sent pair is sorted as an exact match, another chip, or
 * missing, and clock pairs left unmatched are extra. summary groups the lines by kind, while
 * inOrder follows the sent list.
 */
#include "shell/ListComparison.h"

#include <QMultiMap>

namespace
{
const QString kMissing = QStringLiteral("missing in the clock: ");
const QString kChanged = QStringLiteral("another chip in the clock: ");
const QString kExtra = QStringLiteral("in the clock, not sent: ");
} // namespace

QString ListComparison::summary() const
{
    if (same())
        return QStringLiteral("The clock holds every pigeon as it was sent.");
    QStringList lines{QStringLiteral("The clock's list differs from what was sent:")};
    for (const QString& m : missing)
        lines << kMissing + m;
    for (const QString& c : changed)
        lines << kChanged + c;
    for (const QString& e : extra)
        lines << kExtra + e;
    return lines.join(QLatin1Char('\n'));
}

ListComparison CompareLists(const KeyedChips& sent, const KeyedChips& clockList,
                            const std::function<QString(const QString&)>& shown)
{
    // Falls back to the key itself when no shown function is given or it returns an empty text.
    auto written = [&shown](const QString& key) {
        const QString s = shown ? shown(key) : QString();
        return s.isEmpty() ? key : s;
    };
    auto chipText = [](const QString& chip) {
        return chip.isEmpty() ? QStringLiteral("none") : chip;
    };
    QMultiMap<QString, QString> clock;
    for (const auto& [key, chip] : clockList)
        clock.insert(key, chip);
    ListComparison result;
    for (const auto& [key, chip] : sent) {
        // Removing the exact pair keeps it from also matching a second sent pigeon with the same
        // band and chip.
        if (clock.contains(key, chip)) {
            clock.remove(key, chip);
        } else if (clock.contains(key)) {
            // For sent (A, 1) against clock (A, 3), this gives "A: 1 here, 3 in the clock", and
            // that clock entry is used up.
            const auto other = clock.find(key);
            result.changed << QStringLiteral("%1: %2 here, %3 in the clock")
                                  .arg(written(key), chip, other.value());
            result.inOrder << kChanged + result.changed.constLast();
            clock.erase(other);
        } else {
            result.missing << QStringLiteral("%1 (chip %2)").arg(written(key), chipText(chip));
            result.inOrder << kMissing + result.missing.constLast();
        }
    }
    // Whatever the sent list did not use up is extra, listed in the multimap's key order after
    // every sent line in inOrder.
    for (auto it = clock.cbegin(); it != clock.cend(); ++it) {
        result.extra << QStringLiteral("%1 (chip %2)").arg(written(it.key()), chipText(it.value()));
        result.inOrder << kExtra + result.extra.constLast();
    }
    return result;
}
