#pragma once

// One reference to Winsock 2.2, held for an adaptor's lifetime. Clean-up is
// balanced with a start-up that succeeded: a clean-up without one would
// drop a reference that belongs to someone else in the process.
class WinsockSession
{
public:
    WinsockSession();
    ~WinsockSession();
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;

    bool started() const { return result_ == 0; }

private:
    int result_;
};
