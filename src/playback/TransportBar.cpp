#include "playback/TransportBar.h"

#include "platform/Player.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

constexpr int kTickMs = 250;

QString FormatTime(qint64 ms) {
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

enum class Glyph { Play, Pause, Stop, Speaker, SpeakerMuted, FullScreen };

// The bar draws its own light glyphs: the style's media icons are dark and
// vanish on the control-room background.
QIcon MakeIcon(Glyph glyph) {
    const int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0xe6, 0xe6, 0xe6);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (glyph) {
    case Glyph::Play: {
        QPainterPath path;
        path.moveTo(10, 7);
        path.lineTo(25, 16);
        path.lineTo(10, 25);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::Pause:
        p.drawRect(9, 7, 5, 18);
        p.drawRect(18, 7, 5, 18);
        break;
    case Glyph::Stop:
        p.drawRect(9, 9, 14, 14);
        break;
    case Glyph::Speaker:
    case Glyph::SpeakerMuted: {
        QPainterPath path;
        path.moveTo(5, 12);
        path.lineTo(10, 12);
        path.lineTo(16, 6);
        path.lineTo(16, 26);
        path.lineTo(10, 20);
        path.lineTo(5, 20);
        path.closeSubpath();
        p.drawPath(path);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        if (glyph == Glyph::Speaker) {
            p.drawArc(QRectF(14, 10, 8, 12), -60 * 16, 120 * 16);
            p.drawArc(QRectF(14, 6, 14, 20), -60 * 16, 120 * 16);
        } else {
            p.drawLine(20, 12, 27, 20);
            p.drawLine(27, 12, 20, 20);
        }
        break;
    }
    case Glyph::FullScreen:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::SquareCap));
        p.drawPolyline(QPolygonF({{6, 12}, {6, 6}, {12, 6}}));
        p.drawPolyline(QPolygonF({{20, 6}, {26, 6}, {26, 12}}));
        p.drawPolyline(QPolygonF({{26, 20}, {26, 26}, {20, 26}}));
        p.drawPolyline(QPolygonF({{12, 26}, {6, 26}, {6, 20}}));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

TTransportBar::TTransportBar(IPlayer* player, QWidget* parent) : QWidget(parent), m_player(player) {
    setObjectName(QStringLiteral("panTransport"));
    setAttribute(Qt::WA_StyledBackground);
    // Two rows, so that the bar fits the narrow player of the editor
    // windows as well as the main window's: the position with its time
    // across the whole width, the buttons and the volume beneath.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(6, 4, 6, 4);
    rows->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    rows->addLayout(top);
    rows->addLayout(row);

    auto makeButton = [this](const char* name, Glyph glyph, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(MakeIcon(glyph));
        button->setIconSize(QSize(18, 18));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_play = makeButton("bitbtnPlay", Glyph::Play, tr("Play"));
    m_pause = makeButton("bitbtnPause", Glyph::Pause, tr("Pause"));
    m_stop = makeButton("bitbtnStop", Glyph::Stop, tr("Stop"));
    m_mute = makeButton("bitbtnMute", Glyph::Speaker, tr("Mute"));
    m_mute->setCheckable(true);
    m_fullScreen = makeButton("bitbtnFullScreen", Glyph::FullScreen, tr("Full screen"));
    m_fullScreen->setCheckable(true);

    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("trkSeek"));
    m_seek->setRange(0, 0);
    m_seek->setSingleStep(1000);
    m_seek->setPageStep(10000);
    m_seek->setToolTip(tr("Position"));
    m_seek->setAccessibleName(tr("Position"));
    // Wide enough to aim at a second in a show of a few minutes.
    m_seek->setMinimumWidth(200);

    m_time = new QLabel(FormatTime(0) + QStringLiteral(" / ") + FormatTime(0), this);
    m_time->setObjectName(QStringLiteral("lblTime"));
    m_time->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_time->setContentsMargins(2, 0, 2, 0);
    FitTimeLabel(0);
    m_time->setAccessibleName(tr("Time"));

    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("trkVolume"));
    m_volume->setRange(0, 100);
    m_volume->setValue(m_player->Volume());
    m_volume->setMinimumWidth(60);
    m_volume->setMaximumWidth(120);
    m_volume->setToolTip(tr("Volume"));
    m_volume->setAccessibleName(tr("Volume"));

    top->addWidget(m_seek, 1);
    top->addWidget(m_time);
    row->addWidget(m_play);
    row->addWidget(m_pause);
    row->addWidget(m_stop);
    row->addStretch(1);
    row->addWidget(m_mute);
    row->addWidget(m_volume, 1);
    row->addWidget(m_fullScreen);

    m_tick = new QTimer(this);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &TTransportBar::UpdateTime);

    connect(m_play, &QToolButton::clicked, m_player, &IPlayer::Play);
    connect(m_pause, &QToolButton::clicked, m_player, &IPlayer::Pause);
    connect(m_stop, &QToolButton::clicked, m_player, &IPlayer::Stop);
    connect(m_mute, &QToolButton::toggled, m_player, &IPlayer::SetMute);
    connect(m_fullScreen, &QToolButton::clicked, m_player,
            [this] { m_player->SetFullScreen(!m_player->FullScreen()); });
    connect(m_volume, &QSlider::valueChanged, m_player, &IPlayer::SetVolume);
    // While the knob is dragged only the time follows it; the media seeks on release.
    connect(m_seek, &QSlider::sliderMoved, this, [this](int ms) {
        m_time->setText(FormatTime(ms) + " / " + FormatTime(m_seek->maximum()));
    });
    connect(m_seek, &QSlider::sliderReleased, this,
            [this] { m_player->SetCurrentPosition(m_seek->value() / 1000.0); });
    connect(m_seek, &QSlider::valueChanged, this, [this](int ms) {
        if (!m_updatingSeek && !m_seek->isSliderDown())
            m_player->SetCurrentPosition(ms / 1000.0);
    });
    Refresh();
}

void TTransportBar::Refresh() {
    const int state = m_player->PlayState();
    const bool hasMedia = !m_player->URL().isEmpty();
    m_play->setEnabled(hasMedia && state != IPlayer::psPlaying);
    m_pause->setEnabled(state == IPlayer::psPlaying || state == IPlayer::psTransitioning);
    m_stop->setEnabled(state != IPlayer::psStopped);

    const qint64 durationMs = qint64(m_player->Duration() * 1000.0);
    m_seek->setEnabled(hasMedia && durationMs > 0);
    FitTimeLabel(durationMs);
    m_updatingSeek = true;
    m_seek->setRange(0, int(std::clamp<qint64>(durationMs, 0, std::numeric_limits<int>::max())));
    m_updatingSeek = false;

    {
        const QSignalBlocker block(m_volume);
        m_volume->setValue(m_player->Volume());
    }
    if (m_shownMuted != m_player->Mute()) {
        m_shownMuted = m_player->Mute();
        m_mute->setIcon(MakeIcon(m_shownMuted ? Glyph::SpeakerMuted : Glyph::Speaker));
    }
    {
        const QSignalBlocker block(m_mute);
        m_mute->setChecked(m_shownMuted);
    }
    {
        const QSignalBlocker block(m_fullScreen);
        m_fullScreen->setChecked(m_player->FullScreen());
    }
    if (state == IPlayer::psPlaying)
        m_tick->start();
    else
        m_tick->stop();
    UpdateTime();
}

// Wide enough for the longest time this media shows, so the text never
// jumps or gets cut; no wider, so the position keeps its room.
void TTransportBar::FitTimeLabel(qint64 durationMs) {
    QString widest = FormatTime(qMax<qint64>(durationMs, 0));
    widest.replace(QRegularExpression(QStringLiteral("[0-9]")), QStringLiteral("0"));
    const QMargins margins = m_time->contentsMargins();
    const int width = m_time->fontMetrics().horizontalAdvance(widest + QStringLiteral(" / ") + widest) +
                      margins.left() + margins.right() + 2 * m_time->margin();
    if (m_time->minimumWidth() != width)
        m_time->setMinimumWidth(width);
}

void TTransportBar::UpdateTime() {
    const qint64 positionMs = qint64(m_player->CurrentPosition() * 1000.0);
    const qint64 durationMs = qint64(m_player->Duration() * 1000.0);
    if (!m_seek->isSliderDown()) {
        m_updatingSeek = true;
        m_seek->setValue(int(qMin<qint64>(positionMs, m_seek->maximum())));
        m_updatingSeek = false;
    }
    m_time->setText(FormatTime(positionMs) + QStringLiteral(" / ") + FormatTime(durationMs));
}
