// The gateway's one adaptor manager, made on the first acquisition call.
#pragma once

#include <memory>

class DaqAdaptorManager;

namespace stimgate {

class Acqcore {
 public:
  Acqcore();
  ~Acqcore();
  Acqcore(const Acqcore&) = delete;
  Acqcore& operator=(const Acqcore&) = delete;

  // The manager, made now if there is none. When its constructor throws the
  // holder stays empty, so that the next call tries again.
  DaqAdaptorManager& manager();
  // Destroys the manager (every adaptor and task) and makes a new one.
  void recreate();
  // Destroys the manager, if any.
  void destroy();
  bool exists() const { return manager_ != nullptr; }

 private:
  std::unique_ptr<DaqAdaptorManager> manager_;
};

}  // namespace stimgate
