/*
 * Points one module's MessageBoxA import slot at RecordBox, which appends each box to a
 * process-wide list under a mutex and answers IDOK at once. The constructor saves the slot's
 * previous pointer and the destructor writes it back. Take hands the list over by swapping it out.
 * The list is shared by every capture in the process.
 */
#include "MessageBoxCapture.h"

#include <mutex>
#include <stdexcept>

namespace gzxtest {
namespace {

std::mutex g_mutex;
std::vector<CapturedBox> g_boxes;

int WINAPI RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Null text or caption pointers are stored as empty strings.
  g_boxes.push_back(CapturedBox{text ? text : "", caption ? caption : "", type});
  return IDOK;
}

// The import address table entry of user32!MessageBoxA in `module`.
void** FindImportSlot(HMODULE module) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // The address user32 exports is a second way to match an entry. This covers imports made by
  // ordinal, which have no name to compare.
  void* target = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "MessageBoxA"));
  // The descriptor list ends at a zero Name and each thunk list ends at a null Function.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), "user32.dll") != 0) continue;
    auto* iat = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    for (; iat->u1.Function; ++iat, ++names) {
      const bool byName = !IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal);
      if (byName) {
        auto* ibn = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (lstrcmpA(reinterpret_cast<char*>(ibn->Name), "MessageBoxA") == 0)
          return reinterpret_cast<void**>(&iat->u1.Function);
      }
      if (reinterpret_cast<void*>(iat->u1.Function) == target) return reinterpret_cast<void**>(&iat->u1.Function);
    }
  }
  return nullptr;
}

void Patch(void** slot, void* value) {
  DWORD old = 0;
  // The slot is made writable only for the write, then its previous protection is restored.
  VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof(void*), old, &old);
}

}  // namespace

const char* RelayDllName() { return GZX_RELAY_DLL; }

namespace {

HMODULE LoadedRelay() {
  const HMODULE relay = GetModuleHandleA(RelayDllName());
  if (!relay) throw std::runtime_error("GZX_Relay is not loaded");
  return relay;
}

}  // namespace

// Throws runtime_error when the relay library is not loaded in this process.
MessageBoxCapture::MessageBoxCapture() : MessageBoxCapture(LoadedRelay()) {}

MessageBoxCapture::MessageBoxCapture(HMODULE module) {
  slot_ = FindImportSlot(module);
  if (!slot_) throw std::runtime_error("the module does not import MessageBoxA");
  original_ = *slot_;
  Patch(slot_, reinterpret_cast<void*>(&RecordBox));
  // Boxes recorded before this capture existed are discarded, so Take starts from this capture's
  // own boxes.
  Take();
}

MessageBoxCapture::~MessageBoxCapture() { Patch(slot_, original_); }

std::vector<CapturedBox> MessageBoxCapture::Take() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<CapturedBox> boxes;
  // The swap leaves the shared list empty, so each box is returned once only.
  boxes.swap(g_boxes);
  return boxes;
}

}  // namespace gzxtest
