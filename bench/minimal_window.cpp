// The yardstick for start-up: a Qt program that shows one window and leaves.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QPushButton window(QStringLiteral("Exit"));
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
