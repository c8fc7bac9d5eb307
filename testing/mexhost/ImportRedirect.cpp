/*
 * Points one named import of a module at a replacement function for the object's lifetime, and
 * writes the saved pointer back in the destructor. The import is found by walking the module's
 * import descriptors and thunks in memory.
 */
#include "ImportRedirect.h"

#include <stdexcept>
#include <string>

namespace mexhost {

namespace {

// The import address table entry of dll!function in the module.
void** find_slot(HMODULE module, const char* dll, const char* function) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // The library name is compared case-insensitively and the function name case-sensitively.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
    auto* iat = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    for (; iat->u1.Function; ++iat, ++names) {
      // Ordinal imports carry no name, so they are skipped and can never match.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<char*>(by_name->Name), function) == 0)
        return reinterpret_cast<void**>(&iat->u1.Function);
    }
  }
  return nullptr;
}

void write_slot(void** slot, void* value) {
  DWORD old = 0;
  // The slot is made writable only for the write, then its previous protection is restored.
  VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof(void*), old, &old);
}

}  // namespace

ImportRedirect::ImportRedirect(HMODULE module, const char* dll, const char* function, void* replacement) {
  // Both failures throw before anything is written, so the module stays unchanged.
  if (!module) throw std::runtime_error("ImportRedirect: no module");
  slot_ = find_slot(module, dll, function);
  if (!slot_) throw std::runtime_error(std::string("ImportRedirect: the module does not import ") + function);
  // The original pointer is saved before the write so the destructor can restore it.
  original_ = *slot_;
  write_slot(slot_, replacement);
}

ImportRedirect::~ImportRedirect() { write_slot(slot_, original_); }

}  // namespace mexhost
