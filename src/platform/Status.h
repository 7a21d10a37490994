#pragma once

#include <QString>

// Outcome of a platform or logic step: ok, or a message in plain words.
struct Status {
    bool ok = true;
    QString message;

    static Status success() { return {}; }
    static Status failure(const QString& why) { return {false, why}; }
    explicit operator bool() const { return ok; }
};
