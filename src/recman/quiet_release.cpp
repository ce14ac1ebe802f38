#include "recman/quiet_release.h"

#include <condition_variable>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace recman {

struct QuietRelease::Shared {
    std::mutex calls;
    std::condition_variable wake;
    std::chrono::milliseconds quiet;
    std::function<void()> release;
    std::uint64_t calls_kept = 0;  // calls that left something kept
    bool running = false;          // the thread exists (in this process)
    bool armed = false;            // something is kept; the thread waits for quiet
    bool stopping = false;

    // Looks every `quiet`: a look that finds no call since the one before
    // lets go (between one and two quiet times after the last call, with no
    // clock read by the calls themselves).
    void loop() {
        std::unique_lock lock(calls);
        for (;;) {
            wake.wait(lock, [&] { return stopping || armed; });
            const std::uint64_t seen = calls_kept;
            if (wake.wait_for(lock, quiet, [&] { return stopping; })) return;
            if (calls_kept != seen) continue;
            release();
            armed = false;
        }
    }

    // False when the system gives no thread (no memory for its stack, too
    // many threads).
    bool start() {
#ifndef _WIN32
        // Signals stay with the program's own threads: a terminal's resize
        // or stop must reach the thread that reads keys.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
#endif
        try {
            std::thread([this] { loop(); }).detach();
            running = true;
        } catch (const std::system_error&) {
        }
#ifndef _WIN32
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
        return running;
    }
};

namespace {

#ifndef _WIN32
// A fork is made under the lock, so that the child's copy of the state is
// whole. The child has no thread: its lock and its condition (which counts
// the parent's thread among its waiters) are made anew, and it starts a
// thread of its own when it needs one.
QuietRelease::Shared* forking = nullptr;

void register_fork_handlers(QuietRelease::Shared* shared) {
    forking = shared;
    pthread_atfork([] { forking->calls.lock(); }, [] { forking->calls.unlock(); },
                   [] {
                       new (&forking->calls) std::mutex;
                       new (&forking->wake) std::condition_variable;
                       forking->running = false;
                       forking->armed = false;
                   });
}
#endif

}  // namespace

QuietRelease::QuietRelease(std::chrono::milliseconds quiet, std::function<void()> release) : shared_(new Shared) {
    shared_->quiet = quiet;
    shared_->release = std::move(release);
#ifndef _WIN32
    register_fork_handlers(shared_);
#endif
}

QuietRelease::~QuietRelease() {
    std::lock_guard lock(shared_->calls);
    shared_->stopping = true;
    shared_->wake.notify_all();
}

std::mutex& QuietRelease::calls() { return shared_->calls; }

void QuietRelease::kept() {
    Shared& s = *shared_;
    ++s.calls_kept;
    if (s.armed || s.stopping) return;
    if (!s.running && !s.start()) {
        // With no thread to wait for quiet, nothing is kept past the call.
        s.release();
        return;
    }
    s.armed = true;
    s.wake.notify_one();
}

}  // namespace recman
