#pragma once

#include <cstdint>

// Drops ISCAN datagrams that arrive out of order, with 32-bit wrap-around:
// a datagram whose number lies behind the last one taken is older and is
// dropped; equal numbers pass.
//
// A tracker that is restarted counts from the start again. Dropping all of
// its datagrams until the numbers pass the old ones would lose the stream
// for as long as it had run before, so a jump further back than any
// reordering on a network can cause is taken as a restart and followed. For
// the same reason the first datagram after attaching is taken whatever its
// number.
class IscanSequence
{
public:
    // Datagrams further back than this are a new count, not late arrivals.
    static constexpr uint32_t ResyncDistance = 256;

    bool accept(uint32_t sequence)
    {
        if (!synced_) {
            synced_ = true;
            last_ = sequence;
            return true;
        }
        uint32_t ahead = sequence - last_;
        uint32_t behind = last_ - sequence;
        if (ahead > 0x7FFFFFFFu && behind <= ResyncDistance)
            return false;
        last_ = sequence;
        return true;
    }

    uint32_t last() const { return last_; }

private:
    bool synced_ = false;
    uint32_t last_ = 0;
};
