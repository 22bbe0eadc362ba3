#pragma once
// What the threads of this process are waiting in, read from /proc, so that a
// test can wait for another thread to reach a point instead of sleeping.
#include <set>
#include <sys/types.h>

// The ids of this process's threads now.
std::set<pid_t> ThreadIds();

// The one thread that did not exist in before and does now, waiting up to
// timeoutMs for it to appear; 0 when there is none or more than one.
pid_t NewThread(const std::set<pid_t>& before, int timeoutMs);

enum class ThreadWait {
    Running, // on a CPU, or between system calls
    Poll,    // poll/ppoll on two or more descriptors (a socket and a wake-up)
    PollOne, // poll/ppoll on one descriptor (a wake-up alone)
    Sleep,   // nanosleep/clock_nanosleep
    Futex,   // a lock, semaphore or condition
    Other,
    Gone,
};

ThreadWait WaitOf(pid_t tid);

// Waits up to timeoutMs until the thread waits in `wait`; true when it does.
bool WaitUntilThreadWaits(pid_t tid, ThreadWait wait, int timeoutMs);
