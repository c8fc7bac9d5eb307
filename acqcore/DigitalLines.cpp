/*
 * Keeps three parallel vectors that addline and clearlines change together, so one index names one
 * line's number, port and direction.
 */
#include "DigitalLines.h"

DigitalLines::DigitalLines() = default;
DigitalLines::DigitalLines(const DigitalLines& other) = default;
DigitalLines& DigitalLines::operator=(const DigitalLines& other) = default;
DigitalLines::~DigitalLines() = default;

void DigitalLines::addline(int port, int line, Direction dir)
{
    lines.push_back(line);
    ports.push_back(port);
    directions.push_back(dir);
}

void DigitalLines::clearlines()
{
    lines.clear();
    ports.clear();
    directions.clear();
}

size_t DigitalLines::nline()
{
    return lines.size();
}
