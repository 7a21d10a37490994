#include "platform/ui/MessageBoxUi.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace
{
QMessageBox::Icon toIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Exclamation:
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void InstallDialogMessageBoxes()
{
    MessageBoxes::setHandler([](const MsgRequest& request) {
        QMessageBox box(toIcon(request.icon), request.title, request.prompt, QMessageBox::NoButton,
                        QApplication::activeWindow());
        if (request.buttons == MsgButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(request.defaultAnswer == MsgAnswer::Yes ? QMessageBox::Yes
                                                                         : QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
        }
        if (request.buttons == MsgButtons::SaveDiscardCancel) {
            box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            switch (box.exec()) {
            case QMessageBox::Save:
                return MsgAnswer::Save;
            case QMessageBox::Discard:
                return MsgAnswer::Discard;
            default:
                return MsgAnswer::Cancel;
            }
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return MsgAnswer::Ok;
    });
    MessageBoxes::setBeepHandler([] { QApplication::beep(); });
}
