#pragma once
// Stand-ins for the audio engine's COM classes in this process, for its
// failure paths: a class that cannot be made, and an XAudio2 2.7 engine
// that fails at a chosen step.
#include <objbase.h>

#include <atomic>
#include <memory>

class RegisteredClass;

// Every CoCreateInstance of the class in this process fails with `result`.
class RefusedClass {
public:
  explicit RefusedClass(REFCLSID clsid, HRESULT result = REGDB_E_CLASSNOTREG);
  ~RefusedClass();
  RefusedClass(const RefusedClass&) = delete;
  RefusedClass& operator=(const RefusedClass&) = delete;
  bool registered() const;

private:
  std::unique_ptr<RegisteredClass> registration_;
};

// XAudio2 2.7 (its class id) whose Initialize and CreateMasteringVoice give
// the results asked; a mastering voice is never made.
class FakeXAudio2Class {
public:
  FakeXAudio2Class(HRESULT initialize, HRESULT masteringVoice);
  ~FakeXAudio2Class();
  FakeXAudio2Class(const FakeXAudio2Class&) = delete;
  FakeXAudio2Class& operator=(const FakeXAudio2Class&) = delete;
  bool registered() const;
  // Engines made and not released yet.
  int alive() const { return *alive_; }

private:
  std::shared_ptr<std::atomic<int>> alive_;
  std::unique_ptr<RegisteredClass> registration_;
};

// XAudio2 2.7's class id.
extern const CLSID kXAudio27Class;
