#pragma once
// Where the editor windows get their own embedded player. Tests install a
// factory that hands out a scripted player instead of the real one.
#include <functional>

class IPlayer;
class QObject;

IPlayer* NewPlayer(QObject* parent);

// An empty factory restores the real player.
void SetPlayerFactory(std::function<IPlayer*(QObject* parent)> factory);

// Stops the player when it is paused, playing, scanning, waiting or loading;
// a stopped or ended player is left alone.
void StopPlayerIfActive(IPlayer* player);
