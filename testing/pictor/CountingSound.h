#pragma once
#include "Sound.h"

// A sound that plays nothing and counts what the engine asks of it: kind 1
// stands for an audio sound, kind 2 for an LED object.
class CountingSound : public Sound {
public:
  struct Counts {
    int plays = 0;   // play() calls
    int starts = 0;  // those that start it, as a real sound: active and not playing
    int stops = 0;
    int deleted = 0;
  };
  CountingSound(int kind, Counts* counts) : Sound(kind), counts_(counts) {}
  ~CountingSound() override { ++counts_->deleted; }

  void play() override {
    ++counts_->plays;
    if (!active_ || playing_) return;
    ++counts_->starts;
    playing_ = true;
  }
  void stop() override {
    ++counts_->stops;
    playing_ = false;
  }

private:
  Counts* counts_;
};
