#pragma once

class QWidget;

// Every label, button, check box and frame under root whose "Tag" property holds a
// number gets the screen text of that number as its caption.
void TranslateCaptions(QWidget* root);
// Marks a control with the number of its caption text.
void SetTag(QWidget* control, int textId);
