#pragma once
#include "Sound.h"

// A sound that plays nothing and counts what the engine asks of it: kind 1
// stands for an audio sound, kind 2 for an LED object.
class CountingSound : public Sound {
public:
  struct Counts {
    int plays = 0;
    int stops = 0;
    int deleted = 0;
  };
  CountingSound(int kind, Counts* counts) : Sound(kind), counts_(counts) {}
  ~CountingSound() override { ++counts_->deleted; }

  void play() override {
    ++counts_->plays;
    playing_ = true;
  }
  void stop() override {
    ++counts_->stops;
    playing_ = false;
  }

private:
  Counts* counts_;
};
