#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Utf8.h"

// Writes a file by its UTF-8 path (any characters); false when it cannot.
inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE h = CreateFileW(pictor_detail::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(h);
  return ok;
}

// A folder of its own under the temporary folder, removed with what the
// test left in it. Paths are UTF-8, as the library takes them.
class TempFolder {
public:
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    path_ = std::wstring(base, n) + L"pictor_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(counter()++);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() { Remove(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path(const std::string& name) const { return pictor_detail::Utf8(path_.c_str()) + "\\" + name; }

  // A subfolder whose name no ANSI code page can spell (German, Japanese and
  // a character beyond the Basic Multilingual Plane); returns its path.
  std::string unicodefolder() const {
    std::wstring folder = path_ + L"\\Messdaten-\u00c4\u00d6\u00dc-\u6e2c\u5b9a-\U0001F9EA";
    CreateDirectoryW(folder.c_str(), nullptr);
    return pictor_detail::Utf8(folder.c_str());
  }

private:
  static void Remove(const std::wstring& folder) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = d.cFileName;
        if (name == L"." || name == L"..") continue;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          Remove(folder + L"\\" + name);
        else
          DeleteFileW((folder + L"\\" + name).c_str());
      } while (FindNextFileW(h, &d));
      FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::wstring path_;
};
