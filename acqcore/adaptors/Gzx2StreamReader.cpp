#include "Gzx2StreamReader.h"

#include <stdexcept>
#include <vector>

namespace {

const std::string Tag = "GZX2";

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

constexpr int EyeDataA = 230;
constexpr int EyeDataB = 231;

} // namespace

bool Gzx2StreamReader::take(const char* bytes, size_t length)
{
    carried_.append(bytes, length);
    if (!synchronised_) {
        // Joined in the middle of a packet: everything before the first tag
        // goes.
        const size_t first = carried_.find(Tag);
        if (first == std::string::npos) {
            // A tag cut by the chunk's end may still complete.
            carried_.erase(0, carried_.size() > Tag.size() - 1 ? carried_.size() - (Tag.size() - 1) : 0);
            return false;
        }
        carried_.erase(0, first);
        synchronised_ = true;
    }
    bool read = false;
    size_t start = 0; // a tag
    for (size_t next; (next = carried_.find(Tag, start + Tag.size())) != std::string::npos; start = next) {
        const size_t body = start + Tag.size();
        if (next > body) { // two tags in a row hold no packet
            read_packet(carried_.substr(body, next - body));
            read = true;
        }
    }
    carried_.erase(0, start);
    return read;
}

void Gzx2StreamReader::read_packet(const std::string& packet)
{
    // Field 0 is the payload's length, field 1 the packet type.
    const size_t first = packet.find(';');
    if (first == std::string::npos)
        throw std::runtime_error("GZX2 packet without a type");
    const size_t second = packet.find(';', first + 1);
    const int type = std::stoi(packet.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (type != EyeDataA && type != EyeDataB)
        return;
    const int eye = type - EyeDataA;
    for (const std::string& field : Cut(packet, ';')) {
        const std::vector<std::string> parts = Cut(field, ':');
        if (parts.size() < 2)
            continue; // the header's fields, among others
        const int variable = std::stoi(parts[0]);
        const std::vector<std::string> values = Cut(parts[1], ',');
        const float x = std::stof(values[0]);
        const float y = values.size() > 1 ? std::stof(values[1]) : 0.0f;
        store(eye, variable, x, y);
    }
}

void Gzx2StreamReader::store(int eye, int variable, float first, float second)
{
    for (const Column& column : Columns) {
        if (column.variable != variable)
            continue;
        table_[eye][column.first] = first;
        if (column.second)
            table_[eye][column.second] = second;
        return;
    }
}

float Gzx2StreamReader::value(int eye, int type) const
{
    if (eye < 0 || eye >= Eyes || type < 2 || type >= Types)
        return 0.0f;
    return table_[eye][type];
}
