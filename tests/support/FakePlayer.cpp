/*
 * Plays no media: state_ and loadToken_ carry the whole state machine. Every call that changes
 * what plays bumps the token, so a queued "loaded" step left by an earlier SetURL sees a different
 * token and does nothing. Every change passes through ChangeState, which reports it on a later
 * turn of the event loop.
 */
#include "support/FakePlayer.h"

#include <QWidget>

FakePlayer::FakePlayer(QObject* parent) : IPlayer(parent) {}

FakePlayer::~FakePlayer() {
    delete widget_.data();
}

void FakePlayer::Log(const QString& call) {
    calls << call;
    if (onCall)
        onCall(call);
}

// The queued emit carries the state at the moment of change, so two changes in one turn arrive as
// two signals in order. With this as context, a call still queued when the player is destroyed is
// dropped.
void FakePlayer::ChangeState(int state) {
    if (state == state_)
        return;
    state_ = state;
    QMetaObject::invokeMethod(
        this, [this, state] { emit PlayStateChange(state); }, Qt::QueuedConnection);
}

void FakePlayer::SimulateStateChange(int newState) {
    ++loadToken_;
    ChangeState(newState);
}

void FakePlayer::SetURL(const QString& url) {
    Log(QStringLiteral("SetURL:") + url);
    // A repeat of the current URL is logged but keeps the state and the position as they are.
    if (url == url_)
        return;
    url_ = url;
    position_ = 0.0;
    const int token = ++loadToken_;
    if (url.isEmpty() || !autoStart) {
        ChangeState(psStopped);
        return;
    }
    ChangeState(psTransitioning);
    // The media "loads" on a later turn of the event loop, as real media do.
    QMetaObject::invokeMethod(
        this,
        [this, token] {
            // Example: SetURL, then Pause before the loop turns. Pause bumped the token and left
            // Paused, so this step changes nothing.
            if (token == loadToken_ && state_ == psTransitioning)
                ChangeState(psPlaying);
        },
        Qt::QueuedConnection);
}

void FakePlayer::Play() {
    Log(QStringLiteral("Play"));
    if (url_.isEmpty())
        return;
    ++loadToken_;
    ChangeState(psPlaying);
}

void FakePlayer::Pause() {
    Log(QStringLiteral("Pause"));
    if (state_ != psPlaying && state_ != psTransitioning)
        return;
    ++loadToken_;
    ChangeState(psPaused);
}

void FakePlayer::Stop() {
    Log(QStringLiteral("Stop"));
    ++loadToken_;
    position_ = 0.0;
    ChangeState(psStopped);
}

void FakePlayer::SetCurrentPosition(double seconds) {
    Log(QStringLiteral("SetCurrentPosition:") + QString::number(seconds));
    position_ = seconds > 0.0 ? seconds : 0.0;
}

void FakePlayer::SetVolume(int volume) {
    Log(QStringLiteral("SetVolume:") + QString::number(volume));
    volume_ = qBound(0, volume, 100);
}

void FakePlayer::SetMute(bool mute) {
    Log(QStringLiteral("SetMute:") + QString::number(mute ? 1 : 0));
    mute_ = mute;
}

void FakePlayer::SetFullScreen(bool on) {
    Log(QStringLiteral("SetFullScreen:") + QString::number(on ? 1 : 0));
    fullScreen_ = on;
}

QWidget* FakePlayer::Widget() {
    if (!widget_) {
        widget_ = new QWidget;
        widget_->setObjectName(QStringLiteral("FakePlayerWidget"));
    }
    return widget_.data();
}
