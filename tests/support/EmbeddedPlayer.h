#pragma once
// The real player laid out in a window of its own, as the main window and
// the editor windows hold it, and shown.
#include "playback/PlayerWidget.h"

#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

struct EmbeddedPlayer {
    explicit EmbeddedPlayer(QSize size) : layout(new QVBoxLayout(&host)) {
        layout->addWidget(player.Widget());
        host.resize(size);
        host.show();
    }
    QWidget host;
    QVBoxLayout* layout;
    // Goes before the window, as a player does whose window outlives it.
    TPlayerWidget player;
};
