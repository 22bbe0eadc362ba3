/*
 * Builds a two-row media control bar for an IPlayer and keeps it in step with the player in both
 * directions. User actions go straight to the player through signal connections. Refresh() pulls
 * the player's state back into the widgets under signal blockers or the updatingSeek_ flag, so
 * that writing a widget does not echo back into the player. The position slider and the time label
 * work in milliseconds, converted from and to the player's seconds, and a quarter-second timer
 * that runs only while playing calls UpdateTime to move them.
 */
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

// Period of the position timer in milliseconds, four updates a second.
constexpr int kTickMs = 250;

// Turns milliseconds into minutes and two-digit seconds. Negative times show as 0:00 and minutes
// do not roll over into hours, so 125000 ms gives 2:05 and 3725000 ms gives 62:05.
QString FormatTime(qint64 ms) {
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

enum class Glyph { Play, Pause, Stop, Speaker, SpeakerMuted, FullScreen };

// The bar draws its own light glyphs: the style's media icons are dark and
// vanish on the control-room background.
QIcon MakeIcon(Glyph glyph) {
    // Glyphs are drawn on a 32-pixel square and scaled down to the 18-pixel icon size that the
    // buttons set.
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
            // Arc angles are in sixteenths of a degree: each sound wave spans -60 to +60 degrees,
            // opening to the right of the speaker body.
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

TTransportBar::TTransportBar(IPlayer* player, QWidget* parent) : QWidget(parent), player_(player) {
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

    // No button takes keyboard focus, so a click leaves the focus where it was.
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
    play_ = makeButton("bitbtnPlay", Glyph::Play, tr("Play"));
    pause_ = makeButton("bitbtnPause", Glyph::Pause, tr("Pause"));
    stop_ = makeButton("bitbtnStop", Glyph::Stop, tr("Stop"));
    mute_ = makeButton("bitbtnMute", Glyph::Speaker, tr("Mute"));
    // The mute button's checked state is what toggled sends to the player.
    mute_->setCheckable(true);
    fullScreen_ = makeButton("bitbtnFullScreen", Glyph::FullScreen, tr("Full screen"));
    fullScreen_->setCheckable(true);

    seek_ = new QSlider(Qt::Horizontal, this);
    seek_->setObjectName(QStringLiteral("trkSeek"));
    // The range stays empty until Refresh sets it from the media's duration. Values are
    // milliseconds, so an arrow step moves one second and a page step ten.
    seek_->setRange(0, 0);
    seek_->setSingleStep(1000);
    seek_->setPageStep(10000);
    seek_->setToolTip(tr("Position"));
    seek_->setAccessibleName(tr("Position"));
    // Wide enough to aim at a second in a show of a few minutes.
    seek_->setMinimumWidth(200);

    time_ = new QLabel(FormatTime(0) + QStringLiteral(" / ") + FormatTime(0), this);
    time_->setObjectName(QStringLiteral("lblTime"));
    time_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time_->setContentsMargins(2, 0, 2, 0);
    // Sized for a zero duration until Refresh knows the media.
    FitTimeLabel(0);
    time_->setAccessibleName(tr("Time"));

    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setObjectName(QStringLiteral("trkVolume"));
    volume_->setRange(0, 100);
    // Set before valueChanged is connected below, so this first value is not sent back to the
    // player.
    volume_->setValue(player_->Volume());
    volume_->setMinimumWidth(60);
    volume_->setMaximumWidth(120);
    volume_->setToolTip(tr("Volume"));
    volume_->setAccessibleName(tr("Volume"));

    top->addWidget(seek_, 1);
    top->addWidget(time_);
    row->addWidget(play_);
    row->addWidget(pause_);
    row->addWidget(stop_);
    row->addStretch(1);
    row->addWidget(mute_);
    row->addWidget(volume_, 1);
    row->addWidget(fullScreen_);

    tick_ = new QTimer(this);
    tick_->setInterval(kTickMs);
    connect(tick_, &QTimer::timeout, this, &TTransportBar::UpdateTime);

    connect(play_, &QToolButton::clicked, player_, &IPlayer::Play);
    connect(pause_, &QToolButton::clicked, player_, &IPlayer::Pause);
    connect(stop_, &QToolButton::clicked, player_, &IPlayer::Stop);
    connect(mute_, &QToolButton::toggled, player_, &IPlayer::SetMute);
    // The button only flips the player's current state; its checked mark is overwritten from the
    // player in Refresh.
    connect(fullScreen_, &QToolButton::clicked, player_,
            [this] { player_->SetFullScreen(!player_->FullScreen()); });
    connect(volume_, &QSlider::valueChanged, player_, &IPlayer::SetVolume);
    // While the knob is dragged only the time follows it; the media seeks on release.
    connect(seek_, &QSlider::sliderMoved, this, [this](int ms) {
        time_->setText(FormatTime(ms) + " / " + FormatTime(seek_->maximum()));
    });
    connect(seek_, &QSlider::sliderReleased, this,
            [this] { player_->SetCurrentPosition(seek_->value() / 1000.0); });
    // Catches keyboard steps and clicks on the groove. Changes the bar makes itself
    // (updatingSeek_) are not sent, and neither are those made during a drag, which is handled on
    // release.
    connect(seek_, &QSlider::valueChanged, this, [this](int ms) {
        if (!updatingSeek_ && !seek_->isSliderDown())
            player_->SetCurrentPosition(ms / 1000.0);
    });
    Refresh();
}

void TTransportBar::Refresh() {
    const int state = player_->PlayState();
    const bool hasMedia = !player_->URL().isEmpty();
    // Play needs a URL; pause is offered while playing or transitioning; stop whenever the player
    // is not stopped.
    play_->setEnabled(hasMedia && state != IPlayer::psPlaying);
    pause_->setEnabled(state == IPlayer::psPlaying || state == IPlayer::psTransitioning);
    stop_->setEnabled(state != IPlayer::psStopped);

    // The player's seconds become milliseconds, truncated: 12.3456 s gives 12345.
    const qint64 durationMs = qint64(player_->Duration() * 1000.0);
    seek_->setEnabled(hasMedia && durationMs > 0);
    FitTimeLabel(durationMs);
    updatingSeek_ = true;
    // Guarded by updatingSeek_ because shrinking the range can move the value and emit
    // valueChanged, which would seek the media. Durations beyond the int range (about 24.8 days in
    // ms) are clamped.
    seek_->setRange(0, int(std::clamp<qint64>(durationMs, 0, std::numeric_limits<int>::max())));
    updatingSeek_ = false;

    {
        // The blockers keep these writes from sending the same values back to the player.
        const QSignalBlocker block(volume_);
        volume_->setValue(player_->Volume());
    }
    // The icon is rebuilt only when the shown mute state changes.
    if (shownMuted_ != player_->Mute()) {
        shownMuted_ = player_->Mute();
        mute_->setIcon(MakeIcon(shownMuted_ ? Glyph::SpeakerMuted : Glyph::Speaker));
    }
    {
        const QSignalBlocker block(mute_);
        mute_->setChecked(shownMuted_);
    }
    {
        const QSignalBlocker block(fullScreen_);
        fullScreen_->setChecked(player_->FullScreen());
    }
    // The timer runs only while playing; the UpdateTime call below still brings the position up to
    // date once on every Refresh.
    if (state == IPlayer::psPlaying)
        tick_->start();
    else
        tick_->stop();
    UpdateTime();
}

// Wide enough for the longest time this media shows, so the text never
// jumps or gets cut; no wider, so the position keeps its room.
void TTransportBar::FitTimeLabel(qint64 durationMs) {
    // Every digit becomes 0, so only the duration's digit count matters: a 12:34 duration is
    // measured as 00:00 / 00:00. The fixed font set in the constructor gives all digits the same
    // width.
    QString widest = FormatTime(qMax<qint64>(durationMs, 0));
    widest.replace(QRegularExpression(QStringLiteral("[0-9]")), QStringLiteral("0"));
    const QMargins margins = time_->contentsMargins();
    const int width = time_->fontMetrics().horizontalAdvance(widest + QStringLiteral(" / ") + widest) +
                      margins.left() + margins.right() + 2 * time_->margin();
    // Only a changed width is applied, which avoids a layout pass on each Refresh.
    if (time_->minimumWidth() != width)
        time_->setMinimumWidth(width);
}

void TTransportBar::UpdateTime() {
    const qint64 positionMs = qint64(player_->CurrentPosition() * 1000.0);
    const qint64 durationMs = qint64(player_->Duration() * 1000.0);
    // While the user holds the knob the slider is left alone, and only the label follows the
    // player.
    if (!seek_->isSliderDown()) {
        updatingSeek_ = true;
        // The position is capped at the slider maximum before the int conversion, so any position
        // fits the range.
        seek_->setValue(int(qMin<qint64>(positionMs, seek_->maximum())));
        updatingSeek_ = false;
    }
    time_->setText(FormatTime(positionMs) + QStringLiteral(" / ") + FormatTime(durationMs));
}
