// The character-by-character path to the clock, on a pseudo-terminal pair.
#include "linking/TextChannel.h"

#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class TestTextChannel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendsCharactersAndDropsOldInput();
    void missingPort();
};

// Checks that Prepare discards input already waiting on the line and that Send delivers its bytes
// unchanged. It uses a pseudo-terminal pair: the test holds the master end and the channel opens
// the slave end.
void TestTextChannel::sendsCharactersAndDropsOldInput()
{
    int master = -1, slave = -1;
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    // Raw mode turns off echo and byte translation on the slave. Without it, the queued "old"
    // would be echoed back to the master and show up in what the loop below reads, and bytes could
    // be altered on the way through.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    // Something the clock said earlier waits on the line; preparing the port drops it.
    QVERIFY(::write(master, "old", 3) == 3);
    // Port 2 is passed to Prepare below, so its device path is given through PLOMAR_COM2. ttyname
    // supplies the slave's path.
    qputenv("PLOMAR_COM2", ::ttyname(slave));

    TextChannel channel;
    QString error;
    QVERIFY2(channel.Prepare(2, true, &error), qPrintable(error));
    // Zero bytes waiting shows that Prepare dropped the three bytes written to the master earlier.
    QCOMPARE(channel.line().bytesWaiting(), 0);
    // The explicit length 8 keeps the embedded zero byte, which would otherwise end the literal.
    QVERIFY(channel.Send(QByteArray("\x1B"
                                    "Tekst\0\x1B",
                                    8)));
    channel.End(false);

    QByteArray arrived;
    char buffer[64];
    pollfd p{master, POLLIN, 0};
    // Each poll waits at most 1000 ms. Reads may return the bytes in pieces, so the loop appends
    // until all 8 have arrived, a wait times out, or read reports an error or end of file.
    while (arrived.size() < 8 && ::poll(&p, 1, 1000) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        arrived.append(buffer, int(n));
    }
    QCOMPARE(arrived, QByteArray("\x1B"
                                 "Tekst\0\x1B",
                                 8));
    ::close(slave);
    ::close(master);
    // Unsetting the variable keeps it from reaching the next test in the same run.
    qunsetenv("PLOMAR_COM2");
}

// The variable names a path that cannot be opened. Prepare must fail and put that path in its
// error text, and a channel that was never prepared must refuse to send even a single character.
void TestTextChannel::missingPort()
{
    qputenv("PLOMAR_COM4", "/nonexistent/tty");
    TextChannel channel;
    QString error;
    QVERIFY(!channel.Prepare(4, false, &error));
    QVERIFY2(error.contains("/nonexistent/tty"), qPrintable(error));
    QVERIFY(!channel.SendChar('x'));
    qunsetenv("PLOMAR_COM4");
}

QTEST_GUILESS_MAIN(TestTextChannel)
#include "tst_textchannel.moc"
