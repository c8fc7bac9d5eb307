/*
 * Holds at most one engine, built on first use; recreate destroys the old engine first, so
 * presentation comes back on.
 */
#include "PictorHolder.h"

#include "pictor.h"

namespace stimgate {

Pictor::Pictor() = default;
Pictor::~Pictor() = default;

pictor& Pictor::engine() {
  if (!engine_) {
    presentation_off_ = false;
    engine_ = std::make_unique<pictor>();
  }
  return *engine_;
}

void Pictor::recreate() {
  destroy();
  engine();
}

void Pictor::destroy() { engine_.reset(); }

}  // namespace stimgate
