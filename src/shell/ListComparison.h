#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// A list as it was sent to a clock beside the list the clock gives back, pigeon by pigeon:
// each side as (band key, chip) pairs; a band twice is two pigeons.
struct ListComparison {
    QStringList missing; // sent, not in the clock: "KEY (chip X)"
    QStringList extra;   // in the clock, not sent: "KEY (chip X)"
    QStringList changed; // in both with another chip: "KEY: X here, Y in the clock"
    bool same() const { return missing.isEmpty() && extra.isEmpty() && changed.isEmpty(); }
    // One line per difference, each saying which kind it is, in the order of the sent list
    // (the pigeons only in the clock last).
    QStringList inOrder;
    // "The clock holds every pigeon as it was sent.", or a heading and the differences by
    // kind: missing, another chip, not sent.
    QString summary() const;
};

using KeyedChips = QList<QPair<QString, QString>>;

// shown gives how a key is written in the lines (the key itself when it gives nothing); a
// blank chip is written "none".
ListComparison CompareLists(const KeyedChips& sent, const KeyedChips& clock,
                            const std::function<QString(const QString&)>& shown = {});
