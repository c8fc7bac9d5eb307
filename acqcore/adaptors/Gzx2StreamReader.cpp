#include "Gzx2StreamReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

const char Tag[] = "GZX2";
constexpr size_t TagBytes = 4;
// Each number of the header: ten characters, then ";".
constexpr size_t NumberField = 11;
constexpr size_t LargestPayload = Gzx2StreamReader::LargestPacket - Gzx2StreamReader::HeaderBytes;

constexpr int EyeDataA = 230;
constexpr int EyeDataB = 231;

// Where an eye-data variable goes in the table: its first value into one
// source type, its second (if it has a y component) into another.
struct Column
{
    int variable;
    int first;
    int second; // 0: none
};

const Column Columns[] = {
    {10, 2, 10}, {11, 3, 11}, {35, 4, 12}, {12, 5, 13}, {13, 6, 14}, {36, 7, 15}, {14, 8, 16}, {19, 9, 17},
    {32, 18, 0}, {2, 19, 0},  {9, 20, 0},  {1, 21, 0},  {8, 22, 0},  {7, 23, 0},  {26, 24, 0},
};

const Column* ColumnOf(int variable)
{
    for (const Column& column : Columns)
        if (column.variable == variable)
            return &column;
    return nullptr;
}

std::vector<std::string> Cut(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t cut = text.find(separator, start);
        pieces.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos)
            return pieces;
        start = cut + 1;
    }
}

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A number of the header as the server writes it: blanks, at least one
// digit, and ";" as the field's last character.
bool ReadNumber(const char* field, uint32_t& value)
{
    if (field[NumberField - 1] != ';')
        return false;
    size_t i = 0;
    while (i < NumberField - 1 && IsBlank(field[i]))
        ++i;
    if (i == NumberField - 1)
        return false;
    uint64_t number = 0;
    for (; i < NumberField - 1; ++i) {
        if (field[i] < '0' || field[i] > '9')
            return false;
        number = number * 10 + uint64_t(field[i] - '0');
    }
    if (number > UINT32_MAX)
        return false;
    value = uint32_t(number);
    return true;
}

// The place in the bytes held where the tag may next start: a whole tag, or
// its beginning running into the end of the bytes.
size_t NextTagPlace(const std::string& held, size_t from)
{
    for (size_t i = from; i < held.size(); ++i) {
        const size_t n = std::min(TagBytes, held.size() - i);
        if (held.compare(i, n, Tag, n) == 0)
            return i;
    }
    return held.size();
}

} // namespace

bool Gzx2StreamReader::take(const char* bytes, size_t length)
{
    bool completed = false;
    while (length > 0) {
        const size_t used =
            state_ == State::Header ? take_header(bytes, length, completed) : take_payload(bytes, length, completed);
        bytes += used;
        length -= used;
    }
    return completed;
}

size_t Gzx2StreamReader::take_header(const char* bytes, size_t length, bool& completed)
{
    const size_t used = std::min(length, HeaderBytes - held_.size());
    held_.append(bytes, used);
    // Noise is given up at once, not only once a header's worth is held.
    resynchronise();
    if (held_.size() < HeaderBytes)
        return used;
    uint32_t payloadBytes = 0, type = 0;
    if (!ReadNumber(held_.data() + TagBytes, payloadBytes) ||
        !ReadNumber(held_.data() + TagBytes + NumberField, type) || payloadBytes > LargestPayload) {
        // Not a packet: the search goes on after this tag.
        held_.erase(0, 1);
        resynchronise();
        return used;
    }
    held_.clear();
    begin_packet(payloadBytes, type, completed);
    return used;
}

void Gzx2StreamReader::resynchronise()
{
    held_.erase(0, NextTagPlace(held_, 0));
}

void Gzx2StreamReader::begin_packet(uint32_t payloadBytes, uint32_t type, bool& completed)
{
    remaining_ = payloadBytes;
    if (type == EyeDataA || type == EyeDataB) {
        eye_ = int(type) - EyeDataA;
        state_ = State::Payload;
    } else {
        state_ = State::Skip;
    }
    if (remaining_ == 0)
        end_packet(completed);
}

size_t Gzx2StreamReader::take_payload(const char* bytes, size_t length, bool& completed)
{
    const size_t used = std::min(length, remaining_);
    if (state_ == State::Payload)
        held_.append(bytes, used);
    remaining_ -= used;
    if (remaining_ == 0)
        end_packet(completed);
    return used;
}

void Gzx2StreamReader::end_packet(bool& completed)
{
    if (state_ == State::Payload)
        read_eye_data(eye_, held_);
    held_.clear();
    state_ = State::Header;
    completed = true;
}

void Gzx2StreamReader::read_eye_data(int eye, const std::string& payload)
{
    for (const std::string& field : Cut(payload, ';')) {
        const std::vector<std::string> parts = Cut(field, ':');
        if (parts.size() < 2)
            continue;
        try {
            const Column* column = ColumnOf(std::stoi(parts[0]));
            if (!column)
                continue; // a variable that no source type takes
            const std::vector<std::string> values = Cut(parts[1], ',');
            const float first = std::stof(values[0]);
            const float second = values.size() > 1 ? std::stof(values[1]) : 0.0f;
            table_[eye][column->first] = first;
            if (column->second)
                table_[eye][column->second] = second;
        } catch (const std::logic_error&) {
            // A number that does not read (std::invalid_argument) or does not
            // fit (std::out_of_range): only this field is lost.
        }
    }
}

float Gzx2StreamReader::value(int eye, int type) const
{
    if (eye < 0 || eye >= Eyes || type < 2 || type >= Types)
        return 0.0f;
    return table_[eye][type];
}
