#pragma once
// Full screen for the player's view, as visitors see it: the view leaves its
// place in the window for the whole screen and comes back to it; Escape or a
// double click on the picture leaves; the transport bar and the mouse
// pointer hide after a few seconds without mouse movement and come back
// when the mouse moves.
//
// It watches only the player's own widgets (the view, the video area and
// what lies in it), never the whole application.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QTimer;

class TFullScreen : public QObject {
    Q_OBJECT
  public:
    // view: the player's whole widget; video: the picture's area, whose
    // children are watched too; controls: what hides while nobody moves the mouse.
    TFullScreen(QWidget* view, QWidget* video, QWidget* controls, QObject* parent = nullptr);

    bool IsOn() const;
    void Set(bool on);

    // How long the mouse must rest before the controls hide (3 s).
    void SetIdleHideMs(int ms);
    // The controls are hidden for want of mouse movement.
    bool ControlsHidden() const { return controlsHidden_; }

  signals:
    // Entered or left, by whatever means.
    void Switched();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LeaveWindow();
    void ShowControls();
    void HideControls();
    void Watch(QWidget* widget);

    QPointer<QWidget> view_;
    QPointer<QWidget> video_;
    QPointer<QWidget> controls_;
    QTimer* idle_ = nullptr;
    bool controlsHidden_ = false;
    // Full screen of a view that normally sits inside another window.
    bool embedded_ = false;
    bool switching_ = false;
    Qt::WindowStates normalState_;
    // When the view last went into or out of full screen: a double click
    // whose first click came before that was meant for the window beneath.
    QElapsedTimer switched_;
};
