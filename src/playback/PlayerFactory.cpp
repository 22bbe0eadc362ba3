/*
 * Creates players through a replaceable factory that defaults to TPlayerWidget, and stops a player
 * only when its state shows something loaded or running.
 */
#include "playback/PlayerFactory.h"

#include "playback/PlayerWidget.h"

namespace {
std::function<IPlayer*(QObject*)>& factory() {
    static std::function<IPlayer*(QObject*)> f;
    return f;
}
} // namespace

void SetPlayerFactory(std::function<IPlayer*(QObject*)> f) {
    factory() = std::move(f);
}

IPlayer* NewPlayer(QObject* parent) {
    if (factory())
        return factory()(parent);
    return new TPlayerWidget(parent);
}

void StopPlayerIfActive(IPlayer* player) {
    if (!player)
        return;
    // Players that are undefined, stopped, buffering, ended or ready get no Stop call.
    switch (player->PlayState()) {
    case IPlayer::psPaused:
    case IPlayer::psPlaying:
    case IPlayer::psScanForward:
    case IPlayer::psScanReverse:
    case IPlayer::psWaiting:
    case IPlayer::psTransitioning:
        player->Stop();
        break;
    default:
        break;
    }
}
