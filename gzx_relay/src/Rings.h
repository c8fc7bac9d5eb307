// This process's realtime rings (records kept by the buffering window).
#pragma once

#include <cstdint>

namespace gzx {

// 0 when the registered head record size and SDK version allow head access,
// else -22 or -23.
int CheckHeadRegistration();

// Called by the buffering window for each notification; true with the frame
// index to announce when a record was copied.
bool BufferEye(int eye, bool withBinocular, uint32_t* frame);
bool BufferHead(bool advance, uint32_t* frame);
bool BufferImage(int source, uint32_t* frame);

void FreeAllRings();
void ReleaseRingsAtExit();

}  // namespace gzx
