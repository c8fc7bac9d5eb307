#pragma once
// A stand-in for the system's audio endpoints, for tests in this process
// only: it registers itself as the class object of the device enumerator
// (CoRegisterClassObject), so every CoCreateInstance of MMDeviceEnumerator
// in the process gets the endpoints the test describes, while other
// processes keep the real ones. Unlike Wine's endpoints it accepts
// exclusive event-driven streams, records what a render client writes and
// delivers scripted capture packets, one per device period.
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct FakeEndpoint {
  std::wstring id = L"{0.0.0.00000000}.{pictor-fake}";
  std::wstring name = L"Speakers (Pictor Fake Device)";
  EDataFlow flow = eRender;
  REFERENCE_TIME defaultPeriod = 100000;
  REFERENCE_TIME minimumPeriod = 30000;
  WAVEFORMATEXTENSIBLE mix = {};  // zero: a 48 kHz float stereo mix
  // Exclusive formats accepted: (tag, channels, bits, rate); tag 1 means
  // plain PCM, 0xFFFE the extensible form.
  struct Accepted {
    WORD tag, channels, bits;
    DWORD rate;
  };
  std::vector<Accepted> accepted;
  bool failActivate = false;  // IMMDevice::Activate fails
  UINT32 bufferFrames = 0;    // 0: duration x rate

  // What the streams did.
  struct Record {
    std::mutex lock;
    std::vector<uint8_t> rendered;
    std::deque<std::vector<uint8_t>> packets;  // capture data, one packet per period
    bool exclusive = false, eventDriven = false, started = false;
    WAVEFORMATEXTENSIBLE format = {};
  };
  std::shared_ptr<Record> record = std::make_shared<Record>();
};

class RegisteredClass;

class FakeAudioEndpoints {
public:
  // Registers the endpoints as the process's device enumerator; the first
  // endpoint of each flow is its default unless noDefault is set.
  explicit FakeAudioEndpoints(std::vector<FakeEndpoint> endpoints, bool noDefault = false);
  ~FakeAudioEndpoints();
  FakeAudioEndpoints(const FakeAudioEndpoints&) = delete;
  FakeAudioEndpoints& operator=(const FakeAudioEndpoints&) = delete;

  bool registered() const;
  std::vector<FakeEndpoint>& endpoints();

  struct Shared;

private:
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<RegisteredClass> registration_;
};
