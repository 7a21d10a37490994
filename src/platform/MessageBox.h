#pragma once

#include <QString>
#include <functional>

// The one way the programs show a message or ask a question. Windows and logic call
// MsgBox; the program installs a handler that shows a real dialog, and tests answer
// in advance with setNextAnswer and read what was shown.
enum class MsgIcon { None, Information, Exclamation, Warning, Question, Critical };
enum class MsgButtons { Ok, YesNo, SaveDiscardCancel };
enum class MsgAnswer { Ok, Yes, No, Save, Discard, Cancel };

struct MsgRequest {
    QString prompt;
    QString title;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    MsgAnswer defaultAnswer = MsgAnswer::Ok;
};

MsgAnswer MsgBox(const QString& prompt, MsgButtons buttons, MsgIcon icon, const QString& title,
                 MsgAnswer defaultAnswer = MsgAnswer::Ok);
// A confirmation: Yes and No with the question icon, No as the default. True on Yes.
bool AskYesNo(const QString& prompt, const QString& title);
// Unsaved work: Save, Discard or Cancel (the default, which keeps the work where it is).
MsgAnswer AskSaveDiscard(const QString& prompt, const QString& title);
void Beep();

namespace MessageBoxes
{
using Handler = std::function<MsgAnswer(const MsgRequest&)>;
void setHandler(Handler handler);
void setBeepHandler(std::function<void()> beep);

// Test support: answers are taken from the queue first; with the queue empty and no
// handler the default answer is given. Every request is recorded.
void setNextAnswer(MsgAnswer answer);
const QList<MsgRequest>& shown();
int beeps();
void reset();
} // namespace MessageBoxes
