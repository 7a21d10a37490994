#include "platform/Events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void DoEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Pause(int ms)
{
    QElapsedTimer waited;
    waited.start();
    for (qint64 left = ms; left > 0; left = ms - waited.elapsed()) {
        DoEvents();
        QThread::msleep(ulong(qMin<qint64>(left, 10)));
    }
    DoEvents();
}
