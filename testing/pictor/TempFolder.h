#pragma once
#include <windows.h>

#include <string>

// A folder of its own under the temporary folder, removed with what the
// test left in it.
class TempFolder {
public:
  TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    path_ = std::string(base) + "pictor_test_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(counter()++);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string name = d.cFileName;
        if (name != "." && name != "..") DeleteFileA((path_ + "\\" + name).c_str());
      } while (FindNextFileA(h, &d));
      FindClose(h);
    }
    RemoveDirectoryA(path_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string path(const std::string& name) const { return path_ + "\\" + name; }

private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string path_;
};
