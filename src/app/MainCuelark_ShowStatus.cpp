// The main window's status bar and the playing show: the run-show tick, the
// player's state changes, the show's state, position and next time point,
// the mark in the show list, and the last command sent.
#include "app/MainCuelark.h"

#include "app/Unattended.h"
#include "bus/BusTraffic.h"
#include "bus/Packet.h"
#include "commands/Dispatch.h"
#include "model/PublicVariable.h"
#include "platform/Log.h"
#include "platform/Pause.h"
#include "platform/Player.h"
#include "playback/PlayerStateLists.h"
#include "playback/RunShow.h"
#include "ui/MediaCheck.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace {
QString Clock(double seconds) {
    const auto s = static_cast<qint64>(seconds > 0 && std::isfinite(seconds) ? seconds : 0);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString StateName(int state) {
    switch (state) {
    case IPlayer::psPlaying: return QStringLiteral("Playing");
    case IPlayer::psPaused: return QStringLiteral("Paused");
    case IPlayer::psStopped: return QStringLiteral("Stopped");
    case IPlayer::psMediaEnded: return QStringLiteral("Ended");
    case IPlayer::psTransitioning: return QStringLiteral("Loading");
    default: return QString();
    }
}
} // namespace

void TfrmMainCuelark::SetStatusText(int kind, const QString& text, const QString& subnetText,
                                    const QString& deviceText, const QString& addressText) {
    switch (kind) {
    case 0:
        statusPanels[0]->setText(text);
        break;
    case 1:
        statusPanels[1]->setText("Subnet ID:" + subnetText + " " + "Device ID:" + deviceText);
        break;
    case 2:
        statusPanels[2]->setText("IP:" + addressText);
        break;
    case 3:
        // A note about the settings in use (an address the machine lacks).
        SetPanelText(3, text);
        break;
    default:
        break;
    }
}

void TfrmMainCuelark::SetPanelText(int panel, const QString& text) {
    statusPanels[panel]->setText(text);
    // The panels after the first three show only while they have something
    // to say, so that what they say fits beside the others.
    statusPanels[panel]->setVisible(!text.isEmpty());
}

QString TfrmMainCuelark::StatusText(int panel) const {
    return panel >= 0 && panel < PanelCount ? statusPanels[panel]->text() : QString();
}

void TfrmMainCuelark::StartSelectedShow() {
    if (wmp)
        ::StartSelectedShow(lsvShow, wmp, CurrentShowIndex);
}

void TfrmMainCuelark::timerRunShowTimer() {
    // A tick that comes while a list is being sent waits for its end; the
    // ticks that come meanwhile are one (as a timer's overdue ticks are).
    static const char tickKey = 0;
    RunAfterList(
        this,
        [this] {
            if (wmp)
                ::timerRunShowTimer(wmp, CurrentShowIndex);
            ShowPlayStatus();
        },
        &tickKey);
}

void TfrmMainCuelark::wmpPlayStateChange(int newState) {
    RunAfterList(this, [this, newState] {
        LogPlayState(newState);
        SyncRunShowTimer();
        MarkPlayingShow();
        ShowPlayStatus();
        if (wmp)
            ::wmpPlayStateChange(wmp, newState);
        if (Unattended)
            Unattended->PlayStateChanged(newState);
        if (newState != IPlayer::psPlaying)
            ShowPendingTrayMenu();
    });
}


void TfrmMainCuelark::LogPlayState(int state) {
    // Loading is not worth a line; the rest says where the show is.
    if (state == IPlayer::psTransitioning || StateName(state).isEmpty())
        return;
    qCInfo(lcShow, "Show %d: %s%s", PlayingShowID, qPrintable(StateName(state)),
           state == IPlayer::psMediaEnded ? " (the end of its media)" : "");
}

// The list item of the show that plays (list and Shows are in one order).
QTreeWidgetItem* TfrmMainCuelark::PlayingItem() const {
    for (size_t i = 0; i < Shows.size(); ++i)
        if (PlayingShowID >= 0 && Shows[i].ShowID == PlayingShowID)
            return lsvShow->topLevelItem(static_cast<int>(i));
    return nullptr;
}

void TfrmMainCuelark::MarkPlayingShow() {
    if (!wmp || shutDown_)
        return;
    const QTreeWidgetItem* playing = wmp->PlayState() == IPlayer::psPlaying ? PlayingItem() : nullptr;
    for (int i = 0; i < lsvShow->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lsvShow->topLevelItem(i);
        MarkPlayingItem(item, item == playing);
    }
}

void TfrmMainCuelark::ShowPlayStatus() {
    if (!wmp || shutDown_)
        return;
    const int state = wmp->PlayState();
    const QTreeWidgetItem* playing = PlayingItem();
    QString show;
    if (playing && !StateName(state).isEmpty())
        show = QStringLiteral("%1 - %2 %3 / %4")
                   .arg(playing->text(0), StateName(state), Clock(wmp->CurrentPosition()),
                        Clock(wmp->Duration()));
    SetPanelText(PanelShow, show);

    QString next;
    if (state == IPlayer::psPlaying && CurrentShowIndex >= 0 &&
        static_cast<size_t>(CurrentShowIndex) < Shows.size()) {
        const double position = wmp->CurrentPosition();
        // Time points are held in second order: the next one is found
        // without walking the show.
        const std::vector<TTimePoint>& timePoints =
            Shows[static_cast<size_t>(CurrentShowIndex)].TimePoints;
        const auto tp = std::upper_bound(
            timePoints.begin(), timePoints.end(), position,
            [](double at, const TTimePoint& p) { return at < p.SecondOfTimePoint; });
        if (tp != timePoints.end())
            next = QStringLiteral("Next: %1 in %2 s")
                       .arg(TimePointCaption(tp->SecondOfTimePoint))
                       .arg(static_cast<qint64>(std::ceil(tp->SecondOfTimePoint - position)));
    }
    SetPanelText(PanelNext, next);
    ShowLastSent();
}

namespace {
// Set on the item of the show that plays.
constexpr int PlayingMarkRole = Qt::UserRole + 43;
} // namespace

void TfrmMainCuelark::MarkPlayingItem(QTreeWidgetItem* item, bool playing, bool again) {
    if (item->data(0, PlayingMarkRole).toBool() == playing && !again)
        return;
    item->setData(0, PlayingMarkRole, playing);
    // The list's own font, bold: an item's font replaces the list's whole.
    QFont font = lsvShow->font();
    font.setBold(playing);
    item->setFont(0, font);
    if (!playing) {
        ShowMediaMark(item, 0); // a missing media file's mark, if any
        return;
    }
    item->setIcon(0, style()->standardIcon(QStyle::SP_MediaPlay));
    // Read out with the name: the mark is not only a picture.
    item->setData(0, Qt::AccessibleTextRole, item->text(0) + QStringLiteral(", playing"));
}

void TfrmMainCuelark::CheckMedia() {
    CheckShowMedia(
        lsvShow, 0,
        [](QTreeWidgetItem* item) {
            const int id = item->text(1).toInt();
            for (const TShow& show : Shows)
                if (show.ShowID == id)
                    return show.URL;
            return QString();
        },
        // The playing show's mark stays in front of the media file's.
        [this](QTreeWidgetItem* item) {
            if (item->data(0, PlayingMarkRole).toBool())
                MarkPlayingItem(item, true, true);
        });
}

void TfrmMainCuelark::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Files come and go while the program runs (a stick pulled, a share
    // gone): looked at again whenever someone comes back to the window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && startedUp_)
        CheckMedia();
}

void TfrmMainCuelark::ShowLastSent() {
    const TBusFrame* last = BusTraffic().LastSent();
    if (!last || last->sequence == lastSentShown_)
        return;
    lastSentShown_ = last->sequence;
    TPacketView packet;
    if (DecodePacket(last->bytes, &packet))
        SetPanelText(PanelLastSent,
            QStringLiteral("Last sent: %1 to %2/%3")
                .arg(OpcodeText(packet.opcode))
                .arg(packet.targetSubnet)
                .arg(packet.targetDevice));
}

void TfrmMainCuelark::ShowListProgress(const QString& name, int sent, int total) {
    if (sent < total) {
        SetPanelText(PanelLastSent,
                     QStringLiteral("Sending %1 %2/%3").arg(name).arg(sent).arg(total));
    } else {
        lastSentShown_ = UINT64_MAX;
        ShowLastSent();
    }
}

// The tick does nothing unless the player plays; it runs only then, so an
// idle program never wakes.
void TfrmMainCuelark::SyncRunShowTimer() {
    const bool run =
        startedUp_ && !shutDown_ && !AppClosing && wmp && wmp->PlayState() == IPlayer::psPlaying;
    if (run && !timerRunShow->isActive())
        timerRunShow->start();
    else if (!run)
        timerRunShow->stop();
}
