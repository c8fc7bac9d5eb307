// The engine's registry of stimulus objects and the drawing of the graphics.
#include <algorithm>

#include "Graphic.h"
#include "ObjectRef.h"
#include "Playable.h"
#include "Sound.h"
#include "pictor.h"
#include "pictor_error.h"

namespace {

// What the LED driver library exports: a new LED object, which follows the
// layout of a Sound.
using CreateLedObject = Sound* (*)();

const char kNoLedModule[] = "Cannot load the Blackrock LED module. Is the FTD2XX driver installed?";

// dynamic_cast gives null when the entry's object is of another kind, so each caller tests the
// result before using it.
Graphic* AsGraphic(const ObjectEntry& e) { return dynamic_cast<Graphic*>(e.object()); }
Sound* AsSound(const ObjectEntry& e) { return dynamic_cast<Sound*>(e.object()); }

// Id 0 erases every entry.
void Erase(std::map<uint64_t, ObjectEntry>& map, uint64_t id) {
  if (id == 0)
    map.clear();
  else
    map.erase(id);
}

}  // namespace

// An unknown kind gets an empty name, the same name ListObjects gives an entry whose object is not
// a Sound.
const char* SoundKindName(int kind) {
  switch (kind) {
    case kAudioSound: return "WAVE";
    case kLedSound: return "LED";
    default: return "";
  }
}

std::vector<ObjectEntry> pictor::Snapshot(const std::map<uint64_t, ObjectEntry>& map) {
  std::vector<ObjectEntry> entries;
  entries.reserve(map.size());
  for (const auto& item : map) entries.push_back(item.second);
  return entries;
}

// Graphics and sounds draw on one counter, so no id is shared between the two maps, and since it
// starts at 1, id 0 stays free to mean all.
uint64_t pictor::Register(std::map<uint64_t, ObjectEntry>& map, Object* object) {
  const uint64_t id = nextId_;
  map.emplace(id, ObjectEntry(id, object));
  ++nextId_;
  return id;
}

uint64_t pictor::AddGraphic(Graphic* graphic) { return Register(graphics_, graphic); }

Graphic* pictor::FindGraphic(uint64_t id) {
  auto it = graphics_.find(id);
  return it == graphics_.end() ? nullptr : AsGraphic(it->second);
}

void pictor::DeleteGraphic(uint64_t id) { Erase(graphics_, id); }

uint64_t pictor::AddSound(Sound* sound) {
  // Only a WAVE sound needs the audio engine; a null sound or an LED object skips the check.
  if (sound && sound->kind() == kAudioSound && !AudioEngine())
    throw pictor_error("No audio device was initialized. Does your computer have a sound card?");
  return Register(sounds_, sound);
}

uint64_t pictor::CreateLED() {
  if (!ledLibrary_) throw pictor_error(kNoLedModule);
  // A library of that name without the entry is not the LED driver.
  auto create = reinterpret_cast<CreateLedObject>(GetProcAddress(ledLibrary_.get(), "CreateObject"));
  if (!create) throw pictor_error(kNoLedModule);
  ObjectRef<Sound> led(create());
  // A null object from the library is reported the same way as a missing library.
  if (!led) throw pictor_error(kNoLedModule);
  return AddSound(led.get());
}

Sound* pictor::FindSound(uint64_t id) {
  auto it = sounds_.find(id);
  return it == sounds_.end() ? nullptr : AsSound(it->second);
}

void pictor::DeleteSound(uint64_t id) { Erase(sounds_, id); }

void pictor::ActivateGraphic(uint64_t id, bool active) {
  // A single id missing from the registry is ignored; id 0 walks a snapshot, so an activate that
  // changes the registry does not upset the loop.
  if (id != 0) {
    if (Graphic* g = FindGraphic(id)) g->activate(active);
    return;
  }
  for (const ObjectEntry& e : Snapshot(graphics_))
    if (Graphic* g = AsGraphic(e)) g->activate(active);
}

void pictor::ActivateSound(uint64_t id, bool active) {
  if (id != 0) {
    if (Sound* s = FindSound(id)) s->activate(active);
    return;
  }
  // With id 0 only collective sounds change; a single id reaches any sound.
  for (const ObjectEntry& e : Snapshot(sounds_))
    if (Sound* s = AsSound(e); s && s->iscollective()) s->activate(active);
}

void pictor::Play(uint64_t id, bool play) {
  auto apply = [play](Sound* s) {
    if (play)
      s->play();
    else
      s->stop();
  };
  if (id != 0) {
    // Unlike ActivateSound, a missing id is an error here.
    Sound* s = FindSound(id);
    // The id is unsigned 64-bit: printed as such, so that the script sees
    // the number it passed.
    if (!s) throw pictor_error("Could not find Sound %llu.", static_cast<unsigned long long>(id));
    ObjectRef<Sound> held(s);
    apply(s);
    return;
  }
  for (const ObjectEntry& e : Snapshot(sounds_))
    if (Sound* s = AsSound(e); s && s->iscollective()) apply(s);
}

void pictor::StopInactiveSounds() {
  // LED objects keep their pattern running until they are told otherwise.
  for (const ObjectEntry& e : Snapshot(sounds_))
    if (Sound* s = AsSound(e); s && s->iscollective() && !s->isactive() && s->kind() != kLedSound) s->stop();
}

// Appends without clearing; graphics come first, then sounds, each in id order, and the three
// vectors stay index-aligned. An entry of the wrong kind is listed with an empty name and as
// inactive.
void pictor::ListObjects(std::vector<uint64_t>& ids, std::vector<std::string>& names, std::vector<bool>& active) {
  for (const ObjectEntry& e : Snapshot(graphics_)) {
    Graphic* g = AsGraphic(e);
    ids.push_back(e.id());
    names.push_back(g ? GraphicKindName(g->kind()) : "");
    active.push_back(g && g->isactive());
  }
  for (const ObjectEntry& e : Snapshot(sounds_)) {
    Sound* s = AsSound(e);
    ids.push_back(e.id());
    names.push_back(s ? SoundKindName(s->kind()) : "");
    active.push_back(s && s->isactive());
  }
}

void pictor::PushAllGraphics() {
  for (const ObjectEntry& e : Snapshot(graphics_))
    if (Graphic* g = AsGraphic(e)) g->push();
}

void pictor::PopAllGraphics() {
  for (const ObjectEntry& e : Snapshot(graphics_))
    if (Graphic* g = AsGraphic(e)) g->pop();
}

void pictor::Draw(Drawable* screen, uint64_t refresh) {
  if (!screen) return;
  struct Item {
    uint64_t zorder;
    uint64_t id;
    Graphic* graphic;
    ObjectEntry held;
  };
  std::vector<Item> first, last;
  // The map is walked directly, but each Item copies the entry so every graphic stays referenced
  // until drawing ends; graphics flagged kDrawnLast go to the second set.
  for (const auto& [id, entry] : graphics_) {
    Graphic* g = AsGraphic(entry);
    if (!g) continue;
    (g->screens() & kDrawnLast ? last : first).push_back(Item{g->zorder(), id, g, entry});
  }
  // By zorder; of two graphics with the same zorder the later one first.
  auto before = [](const Item& a, const Item& b) { return a.zorder != b.zorder ? a.zorder < b.zorder : a.id > b.id; };
  // Example: A (zorder 2, id 5), B (zorder 1, id 7) and C (zorder 1, id 3) sort to B, C, A and,
  // with reverseDraw_ on, draw as A, C, B.
  std::sort(first.begin(), first.end(), before);
  std::sort(last.begin(), last.end(), before);
  // The first set is drawn in full before the last, and reversal works inside each set, so
  // kDrawnLast graphics come after the rest either way.
  for (std::vector<Item>* set : {&first, &last}) {
    if (reverseDraw_)
      for (auto it = set->rbegin(); it != set->rend(); ++it) it->graphic->draw(screen, refresh);
    else
      for (Item& item : *set) item.graphic->draw(screen, refresh);
  }
}
