// Waiting for what another thread or process does, and catching what a call
// raises, for the tests.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <thread>

// Waits until the condition holds. The limit is generous because the
// machine is shared: it only tells a hang from a slow run.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The text of what the action raised; empty when it raised nothing.
inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}
