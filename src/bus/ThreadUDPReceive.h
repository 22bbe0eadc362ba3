#pragma once
// The receive thread. It does no work of its own: it waits on the socket and,
// when a datagram is waiting, hands one receive step to the GUI thread and
// waits for it to run. While the GUI thread is busy, no datagram is taken.
// It sleeps without a timeout: a datagram, a stop request, a new socket (a
// port change) or the end of a step wakes it, nothing else.
#include <QThread>
#include <functional>
#include <memory>

class TthreadUDPReceive : public QThread {
    Q_OBJECT
  public:
    // step runs on the thread of guiContext, which must outlive the thread
    // (its owner asks it to stop and waits for it); the thread deletes itself
    // when it ends.
    TthreadUDPReceive(QObject* guiContext, std::function<void()> step);
    ~TthreadUDPReceive() override;

    // Asks the thread to stop and wakes it; it ends at once, also while a
    // step it handed over is still waiting for the GUI thread. (Hides
    // QThread's own, which would leave the thread asleep.)
    void requestInterruption();

    struct Wake;

  protected:
    void run() override;

  private:
    QObject* guiContext_;
    std::function<void()> step_;
    std::shared_ptr<Wake> wake_;
};
