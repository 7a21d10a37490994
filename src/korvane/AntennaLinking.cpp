#include "AntennaLinking.h"

#include "AnsiText.h"
#include "General.h"
#include "MessageBox.h"

#include <QSqlQuery>

namespace {
const QString kTitle = QStringLiteral("Valdor");
constexpr char kEsc = 27;

bool Linked(const PigeonModel& pigeons, int row)
{
    return pigeons.cell(row, PigeonModel::ElBand).trimmed().size() > 7;
}

QString PigeonName(const PigeonModel& pigeons, int row)
{
    return pigeons.cell(row, PigeonModel::Country).trimmed() + QLatin1Char('-') +
           pigeons.cell(row, PigeonModel::Year).trimmed() + QLatin1Char('-') + pigeons.cell(row, PigeonModel::Band).trimmed();
}

void Warn(const QString& text)
{
    MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, kTitle);
}

void PortGone(int port)
{
    MsgBox(PortGoneText(port),
           MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
}

bool OpenPort(ValdarLink& link, int port)
{
    QString error;
    if (link.Open(port, &error))
        return true;
    MsgBox(PortUnusableText(port, error), MsgButtons::Ok,
           MsgIcon::Exclamation, kTitle);
    return false;
}

// Korvane's words around a chip that was not stored, and whose pigeon has it.
QString InUse(const TransferForm& form, const QString& code)
{
    const TransferNames& n = form.names();
    QString holder;
    QSqlQuery q;
    if (form.db().select(q, QStringLiteral("SELECT r.%1, r.%2, r.%3, f.%4 FROM %5 r LEFT JOIN %6 f ON f.id = r.%7 "
                                           "WHERE r.%8 = ? LIMIT 1")
                                .arg(n.country, n.year, n.band, n.name, n.pigeonTable, n.fancierTable, n.owner, n.elcode),
                         {code}) &&
        q.next())
        holder = QStringLiteral("\n\n(pigeon %1-%2-%3 of %4)")
                     .arg(q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                          NullText(q.value(3), QStringLiteral("a deleted fancier")));
    return form.text(39) + QLatin1Char(' ') + code + QLatin1Char(' ') + form.text(40) + holder;
}
} // namespace

bool AskAntenna(ValdarLink& link, AntennaView& view, QElapsedTimer* asked)
{
    view.ShowAntennaLabel(true);
    link.Discard(); // an answer that came too late belongs to no one
    asked->start();
    return link.Send(QByteArray(1, kEsc) + char(3));
}

QString CollectAntennaBadge(ValdarLink& link, const QElapsedTimer& asked, const std::function<bool()>& cancelled,
                            AntennaView& view, int limitMs, bool* hungUp)
{
    if (hungUp)
        *hungUp = false;
    QString code;
    const int left = int(qMax<qint64>(0, limitMs - asked.elapsed()));
    const ValdarLink::Wait wait = link.WaitForReply(12, cancelled, left);
    if (wait == ValdarLink::Wait::Reply) {
        const QByteArray answer = link.CollectReply();
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += static_cast<unsigned char>(answer.at(i));
        if (static_cast<unsigned char>(answer.at(12)) == sum % 256)
            code = AnsiText::Decode(answer.left(8)).leftJustified(8, QLatin1Char(' '));
    } else if (wait == ValdarLink::Wait::HungUp && hungUp) {
        *hungUp = true;
    }
    view.ShowAntennaLabel(false);
    return code;
}

QString ReadAntennaBadge(ValdarLink& link, const std::function<bool()>& cancelled, AntennaView& view, int limitMs,
                         bool* hungUp)
{
    QElapsedTimer asked;
    if (!AskAntenna(link, view, &asked)) {
        view.ShowAntennaLabel(false);
        if (hungUp)
            *hungUp = true;
        return {};
    }
    return CollectAntennaBadge(link, asked, cancelled, view, limitMs, hungUp);
}

bool IsBadgeFree(Database& db, const TransferNames& names, const QString& code)
{
    if (code == QLatin1String(" "))
        return false;
    QSqlQuery q;
    // A look-up that fails says "not free": nothing is stored on a guess.
    if (!db.select(q, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(names.pigeonTable, names.elcode), {code}))
        return false;
    return !q.next();
}

AntennaEnd LinkOne(TransferForm& form, PigeonModel& pigeons, int row, const AntennaRequest& request, AntennaView& view)
{
    const TransferNames& n = form.names();
    // The antenna buttons are Korvane's: its screen texts 38 to 41.
    if (row < 0 || row >= pigeons.pigeons()) {
        Warn(form.text(41));
        view.ShowLinkedCount();
        return AntennaEnd::NoPigeon;
    }
    view.ShowPigeonRow(row);
    if (Linked(pigeons, row) &&
        !AskYesNo(QStringLiteral("Pigeon %1 is linked to chip %2 already. Read another chip for it?")
                      .arg(PigeonName(pigeons, row), pigeons.cell(row, PigeonModel::ElBand).trimmed()),
                  kTitle)) {
        view.SetStatus(QStringLiteral("Nothing was read."));
        return AntennaEnd::NothingRead;
    }
    ValdarLink link;
    if (!OpenPort(link, request.port))
        return AntennaEnd::PortFailed;
    view.SetStatus(QStringLiteral("Hold pigeon %1 in the antenna.").arg(PigeonName(pigeons, row)));
    bool hungUp = false;
    const QString code = ReadAntennaBadge(link, request.cancelled, view, request.limitMs, &hungUp);
    link.Close();
    if (hungUp) {
        view.SetStatus(QStringLiteral("Nothing was read."));
        PortGone(request.port);
        return AntennaEnd::PortFailed;
    }
    if (code.size() < 8) {
        const bool cancelled = request.cancelled && request.cancelled();
        view.SetStatus(cancelled ? QStringLiteral("Stopped: nothing was read.") : QStringLiteral("Nothing was read."));
        Warn(form.text(38));
        return cancelled ? AntennaEnd::Cancelled : AntennaEnd::NothingRead;
    }
    if (!IsBadgeFree(form.db(), n, code)) {
        view.SetStatus(QStringLiteral("Chip %1 was not stored.").arg(code));
        Warn(InUse(form, code));
        view.ShowLinkedCount();
        return AntennaEnd::InUse;
    }
    const QString pigeon = PigeonName(pigeons, row);
    if (!pigeons.StoreChip(row, code)) {
        // The grid shows the stored pigeons again and has said why.
        view.SetStatus(QStringLiteral("Chip %1 was not stored.").arg(code));
        view.ShowLinkedCount();
        return AntennaEnd::NotStored;
    }
    view.ShowPigeonRow(row);
    view.ShowLinkedCount();
    view.SetStatus(QStringLiteral("Pigeon %1 is linked to chip %2.").arg(pigeon, code));
    return AntennaEnd::Linked;
}

ContinuousResult LinkContinuously(TransferForm& form, PigeonModel& pigeons, const AntennaRequest& request,
                                  AntennaView& view)
{
    ContinuousResult result;
    if (pigeons.pigeons() == 0)
        return result;
    int unlinked = 0;
    for (int r = 0; r < pigeons.pigeons(); ++r)
        unlinked += Linked(pigeons, r) ? 0 : 1;
    if (unlinked == 0) {
        view.SetStatus(QStringLiteral("Every pigeon of this fancier is linked."));
        view.ShowLinkedCount();
        return result;
    }
    ValdarLink link;
    if (!OpenPort(link, request.port)) {
        result.end = AntennaEnd::PortFailed;
        return result;
    }
    auto cancelled = [&request] { return request.cancelled && request.cancelled(); };
    auto nextUnlinked = [&pigeons](int from) {
        while (from < pigeons.pigeons() && Linked(pigeons, from))
            ++from;
        return from;
    };
    auto stoppedText = [&] {
        return QStringLiteral("Stopped: %1 linked now; %2 still without a chip.")
            .arg(Counted(result.linked, QStringLiteral("pigeon"), QStringLiteral("pigeons")))
            .arg(unlinked - result.linked);
    };
    auto stopped = [&](AntennaEnd end) {
        link.Close();
        view.ShowAntennaLabel(false);
        result.end = end;
        view.SetStatus(stoppedText());
        view.ShowLinkedCount();
        return result;
    };
    QElapsedTimer asked;
    bool underWay = false; // the read for pigeon r went out while the last chip was stored
    for (int r = nextUnlinked(0); r < pigeons.pigeons() && !cancelled();) {
        if (!underWay) {
            view.ShowPigeonRow(r);
            view.SetStatus(QStringLiteral("Hold pigeon %1 in the antenna (%2 still without a chip).")
                               .arg(PigeonName(pigeons, r))
                               .arg(unlinked - result.linked));
        }
        bool hungUp = !underWay && !AskAntenna(link, view, &asked);
        const QString code = hungUp ? QString() : CollectAntennaBadge(link, asked, request.cancelled, view, request.limitMs, &hungUp);
        underWay = false;
        if (hungUp) {
            PortGone(request.port);
            return stopped(AntennaEnd::PortFailed);
        }
        if (code.size() == 8) {
            if (!IsBadgeFree(form.db(), form.names(), code)) {
                Warn(InUse(form, code)); // the same pigeon is asked for again
            } else {
                // The next pigeon's read goes out first: the clock answers while this chip is
                // stored.
                const int next = nextUnlinked(r + 1);
                if (next < pigeons.pigeons() && !cancelled()) {
                    view.ShowPigeonRow(next);
                    view.SetStatus(QStringLiteral("Hold pigeon %1 in the antenna (%2 still without a chip).")
                                       .arg(PigeonName(pigeons, next))
                                       .arg(unlinked - result.linked - 1));
                    underWay = AskAntenna(link, view, &asked);
                    if (!underWay) {
                        view.ShowAntennaLabel(false);
                        hungUp = true;
                    }
                }
                if (!pigeons.StoreChip(r, code))
                    return stopped(AntennaEnd::NotStored);
                ++result.linked;
                r = next;
                if (hungUp) {
                    PortGone(request.port);
                    return stopped(AntennaEnd::PortFailed);
                }
            }
        }
        view.ShowLinkedCount();
    }
    link.Close();
    view.ShowAntennaLabel(false); // a read under way when the user cancelled
    if (cancelled()) {
        result.end = AntennaEnd::Cancelled;
        view.SetStatus(stoppedText());
    } else {
        view.SetStatus(QStringLiteral("%1 linked now; every pigeon of this fancier has a chip.")
                           .arg(Counted(result.linked, QStringLiteral("pigeon"), QStringLiteral("pigeons"))));
    }
    view.ShowLinkedCount();
    return result;
}
