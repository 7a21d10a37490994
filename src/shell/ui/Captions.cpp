/*
 * Tags controls with a text number in their "Tag" property and later sets each tagged button,
 * label or group box under a root to that number's screen text. SetTag must come first, and
 * TranslateCaptions can run again to pick up changed texts.
 */
#include "shell/ui/Captions.h"

#include "shell/Translate.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

void SetTag(QWidget* control, int textId)
{
    control->setProperty("Tag", textId);
}

void TranslateCaptions(QWidget* root)
{
    // findChildren searches recursively, so nested controls are reached; tagged widgets of other
    // kinds keep their text.
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const QVariant tag = w->property("Tag");
        if (!tag.isValid())
            continue;
        const QString caption = TranslateTag(tag);
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(caption);
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(caption);
        else if (auto* frame = qobject_cast<QGroupBox*>(w))
            frame->setTitle(caption);
    }
}
