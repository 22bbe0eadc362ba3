#include "bus/ThreadUDPReceive.h"

#include "bus/Socket.h"
#include "platform/Pause.h"

#include <QMetaObject>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// An eventfd the thread sleeps on beside the socket. It outlives the thread
// when the GUI thread runs a handed-over step late.
struct TthreadUDPReceive::Wake {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ~Wake() {
        if (fd >= 0)
            ::close(fd);
    }
    void Signal() const {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
    }
    void Drain() const {
        uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(fd, &count, sizeof count);
    }
    // Sleeps until signalled, or until the socket (when there is one) has
    // something; true when the socket has.
    bool WaitFor(int socketFd) const {
        pollfd p[2] = {{fd, POLLIN, 0}, {socketFd, POLLIN, 0}};
        const nfds_t count = socketFd >= 0 ? 2 : 1;
        while (::poll(p, count, -1) < 0) {
            if (errno != EINTR)
                return false;
        }
        if (p[0].revents)
            Drain();
        if (count < 2 || !p[1].revents)
            return false;
        if (p[1].revents & POLLIN)
            return true;
        // A pending socket error would wake us for ever; reading it clears it.
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &len);
        return false;
    }
};

TthreadUDPReceive::TthreadUDPReceive(QObject* guiContext, std::function<void()> step)
    : guiContext_(guiContext), step_(std::move(step)), wake_(std::make_shared<Wake>()) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TthreadUDPReceive::~TthreadUDPReceive() = default;

void TthreadUDPReceive::requestInterruption() {
    QThread::requestInterruption();
    wake_->Signal();
}

void TthreadUDPReceive::run() {
    const int wakeFd = wake_->fd;
    pblWatchSocketChanges(wakeFd);
    while (!isInterruptionRequested()) {
        // Read afresh on every wake: a port change replaces the socket.
        if (!wake_->WaitFor(pblSocketDescriptor()))
            continue;
        if (isInterruptionRequested())
            break;
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto step = step_;
        auto wake = wake_;
        QMetaObject::invokeMethod(
            guiContext_,
            [context = guiContext_, done, step, wake] {
                // While a command list is being sent the step waits for its
                // end, and so does this thread: no datagram is taken meanwhile.
                RunAfterList(context, [done, step, wake] {
                    step();
                    done->store(true);
                    wake->Signal();
                });
            },
            Qt::QueuedConnection);
        // Never block for good: an exit on the GUI thread must find us gone.
        while (!done->load() && !isInterruptionRequested())
            wake_->WaitFor(-1);
        if (isInterruptionRequested())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pblUnwatchSocketChanges(wakeFd);
}
