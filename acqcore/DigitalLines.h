#pragma once

#include <cstddef>
#include <vector>

#include "AcqcoreApi.h"

// A task's digital line list: line, port and direction per line. The
// digital tasks skip lines whose direction is neither input nor output.
class ACQCORE_API DigitalLines
{
public:
    enum Direction : int {
        Input = 1,
        Output = 2,
    };

    DigitalLines();
    DigitalLines(const DigitalLines& other);
    DigitalLines& operator=(const DigitalLines& other);
    virtual ~DigitalLines();

    virtual void addline(int port, int line, Direction dir);
    virtual void clearlines();
    virtual size_t nline();

protected:
    std::vector<int> lines;
    std::vector<int> ports;
    std::vector<Direction> directions;
};
