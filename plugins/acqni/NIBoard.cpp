/*
 * Defined here, where all three task types are complete for unique_ptr.
 */
#include "NIBoard.h"

#include "NI_AITask.h"
#include "NI_AOTask.h"
#include "NI_DIOTask.h"

NIBoard::NIBoard() = default;
NIBoard::~NIBoard() = default;
