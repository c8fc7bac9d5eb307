/*
 * Routes GZX2 reports into a system-modal message box by registering OculantErrorBox as the
 * message sink.
 */
#include "ErrorBox.h"

#include <winsock2.h>
#include <windows.h>

#include "ClientTexts.h"
#include "GZX2Packet.h"

void OculantErrorBox(const char* text) {
  MessageBoxA(GetFocus(), text, olc::text::kBoxCaption, MB_SYSTEMMODAL);
}

void InstallOculantErrorBox() { GZX2_SetMessageSink(&OculantErrorBox); }
