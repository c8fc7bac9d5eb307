// The engine's registry: ids shared by graphics and sounds, the drawing
// order, the collective sounds, the LED driver's absence, and the priority
// and cursor services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CountingSound.h"
#include "DesktopCursor.h"
#include "Graphic.h"
#include "Playable.h"
#include "ScreenFixture.h"
#include "pictor_error.h"

namespace {

// A graphic that writes its label into a shared log when it is drawn while
// active, and remembers the refresh count it was given.
class LoggingGraphic : public Graphic {
public:
  // The graphic keeps only a raw pointer to the log and never frees it, so the vector must outlive
  // every LoggingGraphic that writes to it.
  LoggingGraphic(int label, int screens, std::vector<int>* log) : Graphic(kGdiKind, screens), label_(label), log_(log) {}
  // The refresh count is stored before the active check, so inactive graphics still record it.
  // Only active ones add their label, which makes the log list the drawing order of active
  // graphics alone.
  void draw(Drawable*, uint64_t refresh) override {
    lastRefresh = refresh;
    if (active_) log_->push_back(label_);
  }
  void onviewport(Observable*, void*) override {}
  void ondevicelost(Observable*, void*) override {}
  void ondevicereset(Observable*, void*) override {}
  uint64_t lastRefresh = 0;

private:
  int label_;
  std::vector<int>* log_;
};

class RegistryTest : public ScreenFixture {
protected:
  // Returns the id that AddSound assigns. The engine then holds the sound, and its destruction
  // later shows up in counts.deleted.
  uint64_t AddCounting(int kind, CountingSound::Counts* counts) {
    return engine->AddSound(new CountingSound(kind, counts));
  }
  // This log is shared by every LoggingGraphic. The ordering test clears it before each Draw.
  std::vector<int> drawn;
  // The sounds count into these until the engine goes at the end.
  CountingSound::Counts counts, wave, led, single;
};

}  // namespace

// One counter serves both kinds. Graphic 1 and sound 2 take the first ids, and after graphic 1 is
// deleted the next graphic gets 3, not the freed 1.
TEST_F(RegistryTest, IdsCountUpAcrossGraphicsAndSoundsAndAreNeverReused) {
  EXPECT_EQ(engine->AddGraphic(new LoggingGraphic(1, kOnSubject, &drawn)), 1u);
  EXPECT_EQ(AddCounting(kLedSound, &counts), 2u);
  engine->DeleteGraphic(1);
  EXPECT_EQ(engine->FindGraphic(1), nullptr);
  EXPECT_EQ(engine->AddGraphic(new LoggingGraphic(3, kOnSubject, &drawn)), 3u);
  EXPECT_NE(engine->FindGraphic(3), nullptr);
  EXPECT_NE(engine->FindSound(2), nullptr);
  // Graphics and sounds live in their own maps under the shared ids.
  EXPECT_EQ(engine->FindSound(3), nullptr);
  EXPECT_EQ(engine->FindGraphic(2), nullptr);
  // Unknown ids are ignored; id 0 erases every object of its kind.
  engine->DeleteSound(99);
  engine->ActivateGraphic(99, false);
  engine->DeleteSound(0);
  // Only the single sound counting into counts was destroyed, and erasing all sounds left graphic
  // 3 in place.
  EXPECT_EQ(counts.deleted, 1);
  EXPECT_NE(engine->FindGraphic(3), nullptr);
  // A new engine starts again at 1.
  engine = std::make_unique<TestEngine>();
  // Replacing the fixture's engine destroys the old one. The first id the new engine hands out is
  // 1.
  EXPECT_EQ(AddCounting(kLedSound, &counts), 1u);
}

// In forward order, graphics are sorted by ascending zorder, with ties going to the higher id
// first, and kDrawnLast graphics come after all the others. Reversing flips each set separately.
// In "both sets reversed", ids 4 and 3 (zorder 1 and 4) come before ids 1 and 2 (zorder 0 and 9),
// giving 4,3,1,2; reversed this becomes 3,4 then 2,1.
TEST_F(RegistryTest, DrawingOrderByZorderThenLaterIdFirstWithTheLastSetAfterTheRest) {
  struct Placed {
    int id;
    uint64_t zorder;
    int screens;
  };
  struct Case {
    const char* name;
    std::vector<Placed> graphics;
    std::vector<int> forward, reverse;  // ids in drawing order
  } cases[] = {
      {"equal zorder", {{3, 5, kOnSubject}, {7, 5, kOnSubject}}, {7, 3}, {3, 7}},
      {"zorder first", {{7, 1, kOnSubject}, {3, 2, kOnSubject}}, {7, 3}, {3, 7}},
      {"drawn last", {{3, 0, kOnSubject | kDrawnLast}, {7, 100, kOnSubject}}, {7, 3}, {7, 3}},
      {"both sets reversed",
       {{1, 0, kOnSubject | kDrawnLast}, {2, 9, kOnSubject | kDrawnLast}, {3, 4, kOnSubject}, {4, 1, kOnSubject}},
       {4, 3, 1, 2},
       {3, 4, 2, 1}},
  };
  for (const Case& c : cases) {
    engine = std::make_unique<TestEngine>();
    Drawable* screen = OpenSubject(Rect(0, 0, 64, 64));
    std::vector<LoggingGraphic*> made;
    // All seven ids are added in order, so AddGraphic's result equals the loop index. This lets a
    // case use sparse ids such as 3 and 7 while the ids in between still exist.
    for (int id = 1; id <= 7; ++id) {
      const Placed* placed = nullptr;
      for (const Placed& p : c.graphics)
        if (p.id == id) placed = &p;
      auto* g = new LoggingGraphic(id, placed ? placed->screens : kOnSubject, &drawn);
      ASSERT_EQ(engine->AddGraphic(g), uint64_t(id));
      // A placed graphic gets the case's zorder. An unplaced one is deactivated, so it draws
      // without logging.
      if (placed)
        g->zorder(placed->zorder);
      else
        g->activate(false);
      made.push_back(g);
    }
    for (bool reverse : {false, true}) {
      drawn.clear();
      engine->reversedraw(reverse);
      // This odd refresh value shows that Draw passes the caller's count through to each graphic
      // unchanged.
      engine->Draw(screen, 0x123456789ull);
      EXPECT_EQ(drawn, reverse ? c.reverse : c.forward) << c.name << (reverse ? ", reversed" : "");
    }
    // Every graphic got the caller's refresh count unchanged.
    for (LoggingGraphic* g : made) EXPECT_EQ(g->lastRefresh, 0x123456789ull) << c.name;
  }
}

TEST_F(RegistryTest, CollectiveSoundsPlayStopAndActivateTogether) {
  const uint64_t a = AddCounting(kAudioSound, &wave);
  const uint64_t b = AddCounting(kLedSound, &led);
  const uint64_t c = AddCounting(kAudioSound, &single);
  // Taking c out of the collective makes calls with id 0 skip it. Only a and b respond.
  engine->FindSound(c)->collective(false);

  // Id 0 addresses every collective sound, whatever its kind.
  engine->Play(0, true);
  EXPECT_EQ(wave.plays, 1);
  EXPECT_EQ(led.plays, 1);
  EXPECT_EQ(single.plays, 0);
  engine->Play(c, true);
  EXPECT_EQ(single.plays, 1);

  // Activating with id 0 reaches only the collective sounds, so c stays inactive.
  engine->ActivateSound(0, true);
  EXPECT_TRUE(engine->FindSound(a)->isactive());
  EXPECT_TRUE(engine->FindSound(b)->isactive());
  EXPECT_FALSE(engine->FindSound(c)->isactive());

  // Inactive collective sounds stop; active ones, LED objects and sounds
  // outside the collective keep playing.
  engine->StopInactiveSounds();
  // Every collective sound is active at this point, so the stop call finds nothing to stop.
  EXPECT_EQ(wave.stops, 0);
  engine->ActivateSound(0, false);
  engine->StopInactiveSounds();
  EXPECT_EQ(wave.stops, 1);
  EXPECT_EQ(led.stops, 0);
  EXPECT_EQ(single.stops, 0);

  // Stopping with id 0 reaches the LED sound b, which StopInactiveSounds left playing, but it
  // still skips c.
  engine->Play(0, false);
  EXPECT_EQ(led.stops, 1);
  EXPECT_EQ(single.stops, 0);
  engine->Play(c, false);
  EXPECT_EQ(single.stops, 1);
}

TEST_F(RegistryTest, PlayingAnUnknownSoundNamesItsFullId) {
  // The ids include one above 32 bits and the largest uint64_t, so the message must print the
  // whole 64-bit value in decimal.
  for (uint64_t id : {99ull, 5000000000ull, 18446744073709551615ull}) {
    try {
      engine->Play(id, true);
      ADD_FAILURE() << id;
    } catch (const pictor_error& e) {
      EXPECT_EQ(std::string(e.what()), "Could not find Sound " + std::to_string(id) + ".");
    }
  }
}

TEST_F(RegistryTest, AnAudioSoundNeedsTheAudioEngineAndAnLedObjectDoesNot) {
  DeleteAudioEngine();
  auto* sound = new CountingSound(kAudioSound, &wave);
  // The test takes its own reference before the failing add and drops it afterwards. If
  // wave.deleted is 1 after that release, the failed add kept no reference of its own.
  sound->addref();
  try {
    engine->AddSound(sound);
    ADD_FAILURE();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "No audio device was initialized. Does your computer have a sound card?");
  }
  sound->release();
  EXPECT_EQ(wave.deleted, 1);
  // An LED sound needs no audio engine. The failed audio add took no id, so the LED gets 1.
  EXPECT_EQ(AddCounting(kLedSound, &led), 1u);
  EnsureAudioEngine();
}

// Graphics are listed before sounds, whatever their ids. Graphic 2 therefore comes before sounds 1
// and 3. A new graphic starts active, a new sound starts inactive, and only sound 3 was activated.
TEST_F(RegistryTest, ListsGraphicsThenSoundsWithKindNamesAndPushesAndPopsAll) {
  AddCounting(kAudioSound, &counts);
  auto* g = new LoggingGraphic(2, kOnSubject, &drawn);
  engine->AddGraphic(g);
  AddCounting(kLedSound, &counts);
  engine->FindSound(3)->activate(true);
  std::vector<uint64_t> ids;
  std::vector<std::string> names;
  std::vector<bool> active;
  engine->ListObjects(ids, names, active);
  EXPECT_EQ(ids, (std::vector<uint64_t>{2, 1, 3}));
  EXPECT_EQ(names, (std::vector<std::string>{"GDI", "WAVE", "LED"}));
  EXPECT_EQ(active, (std::vector<bool>{true, false, true}));

  // PushAllGraphics saves zorder and active state. PopAllGraphics brings back zorder 4 and the
  // active flag, undoing the changes made in between.
  g->zorder(4);
  engine->PushAllGraphics();
  g->zorder(9);
  g->activate(false);
  engine->PopAllGraphics();
  EXPECT_EQ(g->zorder(), 4u);
  EXPECT_TRUE(g->isactive());
}

TEST_F(RegistryTest, WithoutTheLedDriverNoLedObjectIsMade) {
  // No LED driver beside the acquisition library here (a driver without its
  // entry is tested from a layout of its own, EngineTest).
  try {
    engine->CreateLED();
    ADD_FAILURE();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "Cannot load the Blackrock LED module. Is the FTD2XX driver installed?");
  }
  EXPECT_EQ(AddCounting(kLedSound, &counts), 1u) << "the failed LED took no id";
}

namespace {

int CursorShowCount() {
  // ShowCursor returns the display counter after changing it. Showing once and subtracting one
  // gives the current value, and the second call undoes the increment.
  int count = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  return count;
}

// When no clip is set, GetClipCursor reports the whole screen, so this reads the desktop bounds
// before any confine.
RECT ClipRect() {
  RECT r;
  GetClipCursor(&r);
  return r;
}

}  // namespace

// Mode 1 boosts to realtime. A repeated mode 1 or a mode 7 returns true while the boost holds.
// Mode 0 restores the class seen before the first boost and returns false. After that, modes 7 and
// 0 both return false and leave the class alone.
TEST_F(RegistryTest, BoostRestoresThePriorityClassSavedByTheFirstBoost) {
  const DWORD before = GetPriorityClass(GetCurrentProcess());
  EXPECT_TRUE(pictor::BoostPriority(1));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(REALTIME_PRIORITY_CLASS));
  EXPECT_TRUE(pictor::BoostPriority(1));
  EXPECT_TRUE(pictor::BoostPriority(7));  // any other mode asks
  EXPECT_FALSE(pictor::BoostPriority(0));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
  EXPECT_FALSE(pictor::BoostPriority(7));
  EXPECT_FALSE(pictor::BoostPriority(0));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
}

TEST_F(RegistryTest, ConfiningTheCursorHidesItOnceAndReleasingShowsIt) {
  OpenSubject(Rect(100, 50, 420, 290));
  const RECT desktop = ClipRect();
  SetCursorPos(10, 12);
  const int shown = CursorShowCount();

  // Mode 0 clips to the subject rect and moves the cursor to its centre: (100+420)/2 = 260 and
  // (50+290)/2 = 170.
  pictor::ConfineCursor(nullptr, 0);
  EXPECT_TRUE(CursorSettlesAt(260, 170));
  RECT clip = ClipRect();
  EXPECT_EQ(clip.left, 100);
  EXPECT_EQ(clip.top, 50);
  EXPECT_EQ(clip.right, 420);
  EXPECT_EQ(clip.bottom, 290);
  EXPECT_EQ(CursorShowCount(), shown - 1);
  // Later confines, including mode 1, do not hide the cursor again, so the counter stays one below
  // its start.
  pictor::ConfineCursor(nullptr, 0);
  pictor::ConfineCursor(nullptr, 1);
  EXPECT_EQ(CursorShowCount(), shown - 1) << "hidden once, however often confined";

  // The position restored is the one saved by the call on the line with mode 1. By then the cursor
  // was already at the centre (260,170), so it does not return to (10,12).
  pictor::ConfineCursor(nullptr, -1);
  EXPECT_EQ(CursorShowCount(), shown);
  EXPECT_TRUE(CursorSettlesAt(260, 170)) << "back to the position saved by the last confine";
  clip = ClipRect();
  EXPECT_EQ(clip.right, desktop.right);
  EXPECT_EQ(clip.bottom, desktop.bottom);

  // An empty stack: the release only releases.
  Point to(30, 40);
  // Mode 5 with a point places the cursor at (30,40). The following release leaves it there and
  // ends with the show counter at its starting value.
  pictor::ConfineCursor(&to, 5);
  pictor::ConfineCursor(nullptr, -1);
  EXPECT_TRUE(CursorSettlesAt(30, 40));
  EXPECT_EQ(CursorShowCount(), shown);
}
