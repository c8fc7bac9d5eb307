#pragma once

#include <string>

// Starting OculantClient, the program that attaches GZX_Relay to the
// tracker's server.
namespace oculant_client_start {

// The client program: the text of x64/Client inside the first node of
// oculant.xml in the current folder, or, when the file gives none,
// OculantClient_64.exe beside acqoculant (and acqcore), which then loads
// the same GZX_Relay file as we do.
std::wstring ClientPath();

// Starts the client for the server at address and port as its own process,
// its path quoted and given as the program to run. Address and port go onto
// its command line, so texts holding blanks or quotes are refused with a
// daq_error; a client that does not start is not reported here (the wait
// for its attachment is).
void Start(const std::wstring& path, const std::string& address, const std::string& port);

} // namespace oculant_client_start
