/*
 * Tests Object's reference counting, Observable's observer list, and the parts of Graphic that
 * need no drawing: dispatching screen codes, the push/pop state stack and placement without
 * screens. Counted reports its own deletion through a caller's flag, Recorder logs every
 * notification it gets, and PlainGraphic logs which screen hook update reached.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Graphic.h"
#include "Object.h"
#include "Observable.h"

namespace {

class Counted : public Object {
public:
  explicit Counted(bool* deleted) : deleted_(deleted) {}
  // Writes to a flag the test owns, so deletion can be checked without touching the freed object;
  // the flag must outlive the object.
  ~Counted() override { *deleted_ = true; }

private:
  bool* deleted_;
};

struct Recorder : Observer {
  void update(Observable* sender, int code, void*, Observer* except) override {
    codes.push_back(code);
    senders.push_back(sender);
  }
  std::vector<int> codes;
  std::vector<Observable*> senders;
};

// A graphic that draws nothing; what Graphic itself does is under test.
class PlainGraphic : public Graphic {
public:
  // calls may be null, and then the hooks record nothing.
  PlainGraphic(int screens, std::vector<int>* calls = nullptr) : Graphic(kGdiKind, screens), calls_(calls) {}
  void draw(Drawable*, uint64_t) override {}
  // Each hook records its own number, so the list can be compared directly with the codes sent to
  // update.
  void onviewport(Observable*, void*) override { record(0); }
  void ondevicelost(Observable*, void*) override { record(1); }
  void ondevicereset(Observable*, void*) override { record(2); }

private:
  void record(int c) {
    if (calls_) calls_->push_back(c);
  }
  std::vector<int>* calls_;
};

}  // namespace

TEST(Object, StartsAtZeroAndDeletesItselfOnTheLastRelease) {
  bool deleted = false;
  Object* o = new Counted(&deleted);
  EXPECT_EQ(o->refcount(), 0);
  o->addref();
  o->addref();
  o->release();
  EXPECT_FALSE(deleted);
  EXPECT_EQ(o->refcount(), 1);
  // The count goes from 1 to 0 here, and that release is the one that deletes.
  o->release();
  EXPECT_TRUE(deleted);
}

TEST(Observable, NotifiesInAttachOrderSkippingTheExceptedOne) {
  Observable subject;
  Recorder a, b;
  subject.attach(&a);
  subject.attach(&b);
  subject.attach(&a);  // the same observer may stand twice
  // b is the excepted observer, so only a's two entries are called, in attach order.
  subject.notify(2, nullptr, &b);
  EXPECT_EQ(a.codes, (std::vector<int>{2, 2}));
  EXPECT_TRUE(b.codes.empty());
  EXPECT_EQ(a.senders[0], &subject);

  subject.detach(&a);  // removes every occurrence
  subject.notify(0, nullptr, nullptr);
  EXPECT_EQ(a.codes.size(), 2u);
  EXPECT_EQ(b.codes, (std::vector<int>{0}));
}

TEST(Graphic, UpdateDispatchesTheThreeScreenCodesOnly) {
  std::vector<int> calls;
  PlainGraphic g(kOnSubject, &calls);
  Observable screen;
  // Codes 3 and -1 must reach no hook, so only three entries are expected.
  for (int code : {0, 1, 2, 3, -1}) g.update(&screen, code, nullptr, nullptr);
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
}

TEST(Graphic, PushAndPopRestoreInReverseOrder) {
  PlainGraphic g(kOnSubject);
  EXPECT_TRUE(g.isactive());
  EXPECT_EQ(g.zorder(), 0u);
  g.pop();  // nothing saved: nothing changes
  EXPECT_TRUE(g.isactive());
  EXPECT_EQ(g.zorder(), 0u);

  g.zorder(5);
  // push saves the active flag and z-order as a pair; pop restores the most recently saved pair
  // first.
  g.push();  // (true, 5)
  g.activate(false);
  g.zorder(9);
  g.push();  // (false, 9)
  g.activate(true);
  g.zorder(1);
  g.pop();
  EXPECT_FALSE(g.isactive());
  EXPECT_EQ(g.zorder(), 9u);
  g.pop();
  EXPECT_TRUE(g.isactive());
  EXPECT_EQ(g.zorder(), 5u);
}

TEST(Graphic, WithoutScreensPlacementOnlyRounds) {
  PlainGraphic g(7);
  // trunc(c + 0.5): negative coordinates move one pixel toward zero.
  EXPECT_EQ(g.mappoint(Point(10, -3), kSubjectPlacement), Point(10, -2));
  EXPECT_EQ(g.maprect(Rect(1, 2, 11, 22), kControlPlacement), Rect(1, 2, 11, 22));
  EXPECT_EQ(g.mapsize(Size(7, 9), kControlPlacement), Size(7, 9));
}
