#pragma once

#include <cstdint>
#include <mutex>

#include "EyeLinkCore.h"

// The process's one link to the EyeLink tracker, shared by every task:
// eyelink_core keeps a single connection and a single "newest sample" per
// process. The session hands each new sample to every task that polls (the
// library would give it only to the first), and keeps the connection open
// until the last task goes.
class EyeLinkSession
{
public:
    static EyeLinkSession& Instance();

    EyeLinkSession(const EyeLinkSession&) = delete;
    EyeLinkSession& operator=(const EyeLinkSession&) = delete;

    // Polls the library; true, with the sample, when a sample newer than the
    // one this caller saw last (seen) exists.
    bool newest(uint64_t& seen, FSAMPLE& sample);

    // A new recording: the last one's sample is nobody's newest any more.
    void restart();

    // Every task joins at construction and leaves at destruction; true for
    // the last to leave, who closes the connection.
    void join();
    bool leave();

private:
    EyeLinkSession() = default;

    std::mutex mutex_;
    uint64_t sequence_ = 0; // samples taken from the library
    FSAMPLE latest_{};
    bool haveSample_ = false;
    unsigned tasks_ = 0;
};
