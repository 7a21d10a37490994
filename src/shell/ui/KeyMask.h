#pragma once

#include <QString>

class QLineEdit;

// Filters the keys typed into a text box through CheckMask with the given mask: refused
// keys are dropped, changed keys (capitals, the apostrophe) go in changed.
void InstallKeyMask(QLineEdit* box, const QString& mask);
// The whole text is selected when the box receives the focus.
void SelectAllOnFocus(QLineEdit* box);
// The character code of a key press as the key filters see it: the typed character, or
// 8 (Backspace), 13 (Enter), 27 (Escape), 0 for any other key (Delete among them).
class QKeyEvent;
ushort KeyCodeOf(const QKeyEvent* event);
