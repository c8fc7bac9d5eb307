/*
 * Pairs a Winsock 2.2 start-up with a clean-up and keeps the result for started().
 */
#include <winsock2.h>

#include "WinsockSession.h"

WinsockSession::WinsockSession()
{
    WSADATA data;
    result_ = WSAStartup(MAKEWORD(2, 2), &data);
}

WinsockSession::~WinsockSession()
{
    if (result_ == 0)
        WSACleanup();
}
