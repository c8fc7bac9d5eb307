#pragma once
#include <windows.h>

#include <memory>
#include <type_traits>

// A Win32 handle closed with CloseHandle when its owner goes.
struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer<HANDLE>::type, HandleCloser>;
