#pragma once

// Makes MsgBox show real dialogs and Beep ring the system bell.
void InstallDialogMessageBoxes();
