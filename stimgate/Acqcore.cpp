/*
 * Holds the gateway's adaptor manager, made on first use; recreate destroys the old manager before
 * building the next, so two never exist together.
 */
#include "Acqcore.h"

#include "DaqAdaptorManager.h"

namespace stimgate {

Acqcore::Acqcore() = default;
Acqcore::~Acqcore() = default;

DaqAdaptorManager& Acqcore::manager() {
  if (!manager_) manager_ = std::make_unique<DaqAdaptorManager>();
  return *manager_;
}

void Acqcore::recreate() {
  destroy();
  manager();
}

void Acqcore::destroy() { manager_.reset(); }

}  // namespace stimgate
