#include "shell/ui/KeyMask.h"

#include "platform/junior/AnsiText.h"
#include "shell/ValueText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

ushort KeyCodeOf(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    // Only a printable character counts: Delete (127) and the other control characters that
    // some keys carry as their text must never be typed into a cell or a record.
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier))
        return text.at(0).unicode();
    return 0;
}

namespace
{

class KeyMaskFilter : public QObject
{
public:
    KeyMaskFilter(QLineEdit* box, const QString& mask) : QObject(box), m_box(box), m_mask(mask) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_box || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const ushort typed = KeyCodeOf(key);
        if (typed <= 31)
            return false; // control keys are never filtered
        ushort code = typed;
        // What the clock's code page lacks cannot be sent to a clock: refused as typed.
        if (!AnsiText::Has(QChar(typed)))
            return true;
        if (!CheckMask(m_box->text(), m_mask, code, int(m_box->selectedText().size())))
            return true;
        if (code != typed) {
            m_box->insert(QString(QChar(code)));
            return true;
        }
        return false;
    }

private:
    QLineEdit* m_box;
    QString m_mask;
};

class SelectAllFilter : public QObject
{
public:
    explicit SelectAllFilter(QLineEdit* box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_box && event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, m_box, [box = m_box] { box->selectAll(); });
        return false;
    }

private:
    QLineEdit* m_box;
};

} // namespace

void InstallKeyMask(QLineEdit* box, const QString& mask)
{
    box->setProperty("Tag", QVariant()); // a text box's Tag holds its mask, not a caption
    box->setProperty("Mask", mask);
    box->installEventFilter(new KeyMaskFilter(box, mask));
}

void SelectAllOnFocus(QLineEdit* box)
{
    box->installEventFilter(new SelectAllFilter(box));
}
