// Lets go of what the storage keeps between calls once the process has made
// no call for a while, from a thread of its own: a program that waits for a
// key, or does anything else than calling, keeps nothing that holds up
// other processes.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace recman {

class QuietRelease {
public:
    // `release` runs under the calls' lock, `quiet` after the last call that
    // left something kept.
    QuietRelease(std::chrono::milliseconds quiet, std::function<void()> release);
    // The thread is left to end with the process; this only stops it acting.
    ~QuietRelease();
    QuietRelease(const QuietRelease&) = delete;
    QuietRelease& operator=(const QuietRelease&) = delete;

    // Every call holds it; so does the release.
    std::mutex& calls();
    // After a call that left something kept, under the calls' lock.
    void kept();

    struct Shared;

private:
    Shared* shared_;  // never freed: the thread may outlive every static
};

}  // namespace recman
