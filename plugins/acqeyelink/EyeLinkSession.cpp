/*
 * Serializes every call on one mutex. newest copies the library's newest sample into the shared
 * latest_ and counts it, so each caller compares that count with the one it saw last. restart
 * hides the copy until a fresh sample arrives, and join and leave count tasks.
 */
#include "EyeLinkSession.h"

EyeLinkSession& EyeLinkSession::Instance()
{
    static EyeLinkSession session;
    return session;
}

bool EyeLinkSession::newest(uint64_t& seen, FSAMPLE& sample)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (eyelink_newest_float_sample(nullptr) >= 1) {
        // Padded: the library's record may be longer than ours.
        EyeLinkSampleBuffer buffer{};
        if (eyelink_newest_float_sample(&buffer) >= 1) {
            latest_ = buffer.sample;
            haveSample_ = true;
            ++sequence_;
        }
    }
    // After a restart the stored sample is withheld even if this caller has not yet seen its
    // count.
    if (!haveSample_ || sequence_ == seen)
        return false;
    seen = sequence_;
    sample = latest_;
    return true;
}

void EyeLinkSession::restart()
{
    std::lock_guard<std::mutex> guard(mutex_);
    haveSample_ = false;
}

void EyeLinkSession::join()
{
    std::lock_guard<std::mutex> guard(mutex_);
    ++tasks_;
}

bool EyeLinkSession::leave()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return --tasks_ == 0;
}
