/*
 * Routes every message box and beep through one process-wide State. Each request is recorded, then
 * answered from the queue of preset answers, else by the installed handler, else with its default
 * answer. reset() clears the records, the queue and the beep count, but keeps both handlers.
 */
#include "platform/MessageBox.h"

#include <QList>

namespace
{
struct State {
    MessageBoxes::Handler handler;
    std::function<void()> beep;
    QList<MsgAnswer> queued;
    QList<MsgRequest> shown;
    int beeps = 0;
};

State& state()
{
    // Created on first use and shared by every call in the process.
    static State s;
    return s;
}
} // namespace

MsgAnswer MsgBox(const QString& prompt, MsgButtons buttons, MsgIcon icon, const QString& title,
                 MsgAnswer defaultAnswer)
{
    State& s = state();
    const MsgRequest request{prompt, title, buttons, icon, defaultAnswer};
    s.shown.append(request);
    // A queued answer wins, and the handler is then not called at all.
    if (!s.queued.isEmpty())
        return s.queued.takeFirst();
    if (s.handler)
        return s.handler(request);
    return defaultAnswer;
}

bool AskYesNo(const QString& prompt, const QString& title)
{
    return MsgBox(prompt, MsgButtons::YesNo, MsgIcon::Question, title, MsgAnswer::No) ==
           MsgAnswer::Yes;
}

MsgAnswer AskSaveDiscard(const QString& prompt, const QString& title)
{
    return MsgBox(prompt, MsgButtons::SaveDiscardCancel, MsgIcon::Question, title,
                  MsgAnswer::Cancel);
}

void Beep()
{
    State& s = state();
    ++s.beeps;
    if (s.beep)
        s.beep();
}

namespace MessageBoxes
{
void setHandler(Handler handler)
{
    state().handler = std::move(handler);
}

void setBeepHandler(std::function<void()> beep)
{
    state().beep = std::move(beep);
}

void setNextAnswer(MsgAnswer answer)
{
    state().queued.append(answer);
}

const QList<MsgRequest>& shown()
{
    return state().shown;
}

int beeps()
{
    return state().beeps;
}

void reset()
{
    State& s = state();
    s.queued.clear();
    s.shown.clear();
    s.beeps = 0;
}
} // namespace MessageBoxes
