// OculantClient's command line: "-a" and "-p" followed by the server's
// address and port, "-c" to attach at once, "-m" to minimise and "-h" to
// hide the window once attached.
#pragma once

#include <string>

// Whether `option` (two characters) occurs in the arguments (the text after
// the program's name), and the run of non-blank characters that follows it
// (blanks after the option skipped), cut at 80 characters as the fields hold.
bool FindOption(const std::string& arguments, const char* option, std::string* value = nullptr);
