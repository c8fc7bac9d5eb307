// Runs OculantClient and works its window from outside, as a user would:
// reads and presses its controls, reads and dismisses its message boxes,
// and ends the process it started (by that process only) when done.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace olctest {

class DialogDriver {
 public:
  // Starts bin's OculantClient with `arguments`. `shownPath`, when given, is
  // what the program sees as its own path at the head of its command line.
  explicit DialogDriver(const std::string& arguments, const std::string& shownPath = "");
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  HWND dialog() const { return dialog_; }
  std::string Title() const;
  std::string Text(int control) const;
  bool WaitForText(int control, const std::function<bool(const std::string&)>& predicate, int timeoutMs = 20000) const;
  bool WaitForText(int control, const std::string& text, int timeoutMs = 20000) const;
  bool IsEnabled(int control) const;
  bool IsMinimised() const;
  bool IsVisible() const;

  void Press(int control);
  void Escape();      // what the Esc key does in a dialog
  void CloseBox();    // the caption's close button

  // The texts of the message boxes the program showed so far; each was
  // read and dismissed as soon as it appeared.
  std::vector<std::string> Boxes() const;
  bool WaitForBox(const std::string& text, int timeoutMs = 20000) const;
  // The exit code, or -1 when the program did not end in time.
  int WaitForExit(int timeoutMs = 20000);

 private:
  void Watch();

  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  HWND dialog_ = nullptr;
  std::atomic<bool> watching_{true};
  mutable std::mutex mutex_;
  std::vector<std::string> boxes_;
  std::thread watcher_;
};

// bin's OculantClient of this build's word size.
std::string ClientProgram();

}  // namespace olctest
