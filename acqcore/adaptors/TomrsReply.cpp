/*
 * Builds the XML command texts for the TOMrs tracker and parses its replies with tinyxml2. parse
 * keeps a reply only when its first node is an element whose state attribute is exactly "true",
 * then splits the value attribute at semicolons; value converts one piece on demand with
 * std::stof.
 */
#include "TomrsReply.h"

#include <cstring>
#include <stdexcept>

#include <tinyxml2.h>

namespace tomrs {

const char* const StartRecordingCommand = "<command type=\"start_recording\"/>";
const char* const NewestMeasurementCommand = "<command type=\"measurement_result\" index=\"-1\"/>";
const char* const StopRecordingCommand = "<command type=\"stop_recording\"/>";

std::string SelectProfileCommand(const std::string& profile)
{
    std::string command = "<command type=\"select_profile\" name=\"";
    for (char c : profile) {
        switch (c) {
        case '&': command += "&amp;"; break;
        case '<': command += "&lt;"; break;
        case '>': command += "&gt;"; break;
        case '"': command += "&quot;"; break;
        case '\'': command += "&apos;"; break;
        // Every other byte, non-ASCII included, is copied unchanged.
        default: command += c;
        }
    }
    return command + "\"/>";
}

Reply Reply::parse(const char* bytes, size_t length)
{
    Reply reply;
    // The true argument makes tinyxml2 turn entities such as &amp; back into characters; preserved
    // whitespace keeps spaces inside the pieces.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // Parsing with a length reads only those bytes, so the buffer needs no terminating zero.
    if (document.Parse(bytes, length) != tinyxml2::XML_SUCCESS)
        return reply;
    const tinyxml2::XMLNode* first = document.FirstChild();
    const tinyxml2::XMLElement* element = first ? first->ToElement() : nullptr;
    if (!element)
        return reply; // a declaration or a comment first, say
    const char* state = element->Attribute("state");
    if (!state || std::strcmp(state, "true") != 0)
        return reply;
    reply.valid = true;
    const char* value = element->Attribute("value");
    // A missing value attribute gives an empty text, which still yields one empty piece.
    const std::string text = value ? value : "";
    size_t start = 0;
    for (;;) {
        const size_t cut = text.find(';', start);
        // Example: "1;;2" gives "1", "", "2"; a trailing ";" adds a last empty piece.
        reply.values.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    return reply;
}

bool Reply::value(int k, float& out) const
{
    if (k < 0 || static_cast<size_t>(k) >= values.size())
        return false;
    try {
        // stof skips leading whitespace and reads a leading number, ignoring what follows: "3.5x"
        // gives 3.5.
        out = std::stof(values[static_cast<size_t>(k)]);
        return true;
    } catch (const std::logic_error&) {
        return false; // no number, or out of range
    }
}

} // namespace tomrs
