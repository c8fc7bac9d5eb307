// The error box: every diagnostic of OculantClient reaches the user here, in
// a system-modal box captioned "Oculant SDK", owned by the window that has
// the focus. It blocks the thread that shows it until the user answers.
#pragma once

void OculantErrorBox(const char* text);

// Sends every message of the packet code, the transport and the relay to
// the error box.
void InstallOculantErrorBox();
