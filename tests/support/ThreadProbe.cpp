/*
 * Reads Linux /proc/self/task to list this process's threads and to see which system call a given
 * thread is blocked in. NewThread and WaitUntilThreadWaits are polling loops over ThreadIds and
 * WaitOf, and they retry every half millisecond until their deadline. Both still look at least
 * once when the timeout is zero.
 */
#include "support/ThreadProbe.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <chrono>
#include <sys/syscall.h>

std::set<pid_t> ThreadIds() {
    std::set<pid_t> ids;
    for (const QString& name : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(static_cast<pid_t>(name.toInt()));
    return ids;
}

pid_t NewThread(const std::set<pid_t>& before, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::set<pid_t> fresh;
        for (pid_t id : ThreadIds())
            if (!before.count(id))
                fresh.insert(id);
        if (fresh.size() == 1)
            return *fresh.begin();
        // Two or more new threads make the answer ambiguous, so it gives up at once rather than
        // waiting for them to settle.
        if (fresh.size() > 1 || std::chrono::steady_clock::now() > until)
            return 0;
        QThread::usleep(500);
    }
}

ThreadWait WaitOf(pid_t tid) {
    QFile f(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return ThreadWait::Gone;
    // The file holds either "running" or the call number followed by its arguments in hex. A
    // thread that has exited leaves it unreadable or empty, and both cases read as Gone.
    const QByteArray text = f.readAll().trimmed();
    if (text.isEmpty())
        return ThreadWait::Gone;
    if (text == "running")
        return ThreadWait::Running;
    bool ok = false;
    const QList<QByteArray> fields = text.split(' ');
    const long call = fields.first().toLong(&ok);
    // A negative number means the thread is blocked outside any system call; that case, like an
    // unparsable number, is reported as Running.
    if (!ok || call < 0)
        return ThreadWait::Running;
    // The second argument of poll and ppoll is the number of descriptors.
    const auto poll = [&] {
        // The third field is parsed as hex. For example, a count of 0x1 gives PollOne and 0x2
        // gives Poll; an unparsable count sets ok false and also gives Poll.
        const long count = fields.size() > 2 ? fields[2].toLong(&ok, 16) : 0;
        return ok && count == 1 ? ThreadWait::PollOne : ThreadWait::Poll;
    };
    // Not every architecture has the older calls (poll, nanosleep).
#ifdef SYS_poll
    if (call == SYS_poll)
        return poll();
#endif
#ifdef SYS_nanosleep
    if (call == SYS_nanosleep)
        return ThreadWait::Sleep;
#endif
    if (call == SYS_ppoll)
        return poll();
    if (call == SYS_clock_nanosleep)
        return ThreadWait::Sleep;
    if (call == SYS_futex)
        return ThreadWait::Futex;
    return ThreadWait::Other;
}

bool WaitUntilThreadWaits(pid_t tid, ThreadWait wait, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (WaitOf(tid) == wait)
            return true;
        QThread::usleep(500);
    }
    // One last look after the deadline, so a timeout of zero still checks once.
    return WaitOf(tid) == wait;
}
