// The transfer window's clock buttons: sending, reading and checking, with their status line
// and progress.
#include "transfer/ui/TransferWindow.h"

#include "platform/MessageBox.h"
#include "records/ui/TextPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
const QString kTitle = QStringLiteral("Valdor");
} // namespace

void TransferWindow::SetStatus(const QString& text)
{
    m_statusText = text;
    m_statusSince.start();
    refreshStatus();
}

// While a transfer waits on the clock, the seconds it has waited follow the status.
void TransferWindow::refreshStatus()
{
    const qint64 seconds = m_statusSince.isValid() ? m_statusSince.elapsed() / 1000 : 0;
    // While a message waits for the user, nothing waits for the clock.
    const QWidget* modal = QApplication::activeModalWidget();
    if (!m_busy || seconds < 1 || m_statusText.isEmpty() || (modal && modal != this)) {
        m_status->setText(m_statusText);
        return;
    }
    QString text = QStringLiteral("%1   (%2 s)").arg(m_statusText).arg(seconds);
    // The clock has no time limit of its own: after a while the user is told what to check.
    if (seconds >= 10)
        text +=
            QStringLiteral(
                "   The clock does not answer: is it switched on, connected to COM%1 and waiting "
                "for the PC? Cancel stops.")
                .arg(m_port);
    m_status->setText(text);
}

void TransferWindow::SetProgress(int percent)
{
    m_pbar->setVisible(percent >= 0);
    if (percent >= 0)
        m_pbar->setValue(percent);
}

void TransferWindow::sendToClock()
{
    SendRequest request;
    request.port = m_port;
    request.combine = m_sendCombine->isChecked();
    request.combineId = selectedCombine();
    for (int i = 0; i < m_members->count(); ++i)
        request.memberNames << m_members->item(i)->text();
    request.cancelled = [this] { return CancelRequested; };
    if (!request.combine && m_form.SelectedFancierId == 0) {
        warn(QStringLiteral("Choose the fancier to send first."));
        return;
    }
    if (request.combine && request.combineId == 0) {
        warn(QStringLiteral("Choose the combine to send in the list first."));
        return;
    }
    beginWork();
    int sent = 0;
    // A count the clock was told wrongly (more than three digits) is always checked.
    if (SendToClock(m_form, request, *this, &sent) == TransferEnd::Done &&
        (m_checkVerify->isChecked() || size_t(sent) > CountRecordLimit)) {
        ReadBack readBack;
        if (CheckClock(m_form, request, *this, &readBack) == TransferEnd::Refused &&
            !readBack.same())
            warn(readBack.summary());
    }
    endWork();
}

void TransferWindow::receiveFromClock()
{
    ReceiveRequest request;
    request.port = m_port;
    request.boxes = {m_fancierBoxes[0]->text(), m_fancierBoxes[1]->text(),
                     m_fancierBoxes[2]->text(), m_fancierBoxes[3]->text()};
    request.cancelled = [this] { return CancelRequested; };
    beginWork();
    if (ReceiveFromClock(m_form, request, *this) == TransferEnd::Done) {
        m_combines.Load();
        m_members
            ->clear(); // no combine is chosen after the reload; a member's name may have changed
        showCurrent();
    }
    endWork();
}

void TransferWindow::Command2_Click(ClockButton button)
{
    switch (button) {
    case ClockButton::FromClock:
        receiveFromClock();
        break;
    case ClockButton::ToClock:
        sendToClock();
        break;
    case ClockButton::Cancel:
        CancelRequested = true;
        break;
    case ClockButton::Exit:
        if (mayDropFancierEdit())
            accept();
        break;
    }
}
