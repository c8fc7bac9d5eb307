#pragma once
// A stand-in for the system's audio endpoints, for tests in this process
// only: it registers itself as the class object of the device enumerator
// (CoRegisterClassObject), so every CoCreateInstance of MMDeviceEnumerator
// in the process gets the endpoints the test describes, while other
// processes keep the real ones. Unlike Wine's endpoints it accepts
// exclusive event-driven streams, records what a render client writes and
// delivers scripted capture packets, one per device period; a stopped
// capture stream keeps the packets that fell due until they are taken or
// Reset drops them, as a device's buffer does. A shared render
// stream plays one period of what it holds per period (its padding), an
// exclusive one takes each buffer at once.
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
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

  // Capture. Each period the endpoint makes packetsPerEvent packets due and
  // signals once: scripted ones (record->packets, with record->packetFlags
  // beside them; missing flags are 0) first, then, with a generator, packets
  // of generatedFrames frames it fills (frame numbers count from the first
  // generated frame).
  UINT32 packetsPerEvent = 1;
  UINT32 generatedFrames = 0;
  std::function<void(uint64_t firstFrame, UINT32 frames, const WAVEFORMATEX& format, uint8_t* bytes)> generator;
  int failGetBufferAfter = -1;        // GetBuffer fails once this many packets were taken
  bool misalignOnce = false;          // the first exclusive Initialize asks for an aligned duration
  UINT32 alignedFrames = 0;           // the buffer size it asks for (0: 512)
  REFERENCE_TIME latency = -1;        // GetStreamLatency (-1: the period)
  bool noMixFormat = false;           // GetMixFormat fails
  DWORD stopMs = 0;                   // Stop takes this long (a driver slow to halt)
  // The thread that releases this capture packet (counted from 1 over the
  // packets taken; 0 never) waits in ReleaseBuffer, the packet released,
  // until the test resumes it: a test can land a call of its own between the
  // release and what that thread does next.
  uint64_t pauseAfterRelease = 0;

  // What the streams did.
  struct Record {
    std::mutex lock;
    std::vector<uint8_t> rendered;
    std::deque<std::vector<uint8_t>> packets;  // capture data, one packet per period
    bool exclusive = false, eventDriven = false, started = false;
    WAVEFORMATEXTENSIBLE format = {};
    // Capture bookkeeping.
    std::deque<DWORD> packetFlags;
    std::vector<LONGLONG> dueTimes;       // QPC when each packet fell due
    std::vector<LONGLONG> releaseTimes;   // QPC when each packet was released
    uint64_t taken = 0;                   // packets handed out by GetBuffer
    UINT32 mostPending = 0;               // the largest backlog GetBuffer met
    int strayReleases = 0;                // ReleaseBuffer with no packet held
    int releasedInUse = 0;                // clients released during a call of theirs
    bool streaming = false;               // a stream is running now
    int exclusiveClients = 0;             // live exclusive clients
    bool misaligned = false;              // the misaligned answer was given
    int initializeCalls = 0;
    // Every Initialize of a client, in order.
    struct Initialization {
      HRESULT result;
      REFERENCE_TIME duration;
    };
    std::vector<Initialization> initializations;
    // Every render release, in order: its frames and flags, whether the
    // stream was running, and the performance counter then.
    struct Release {
      UINT32 frames;
      DWORD flags;
      bool started;
      int64_t counter;
    };
    std::vector<Release> releases;
    // Render GetBuffer calls so far; the one numbered failGetBufferAt (from
    // 1; 0 never) fails with getBufferFailure.
    int getBufferCalls = 0;
    int failGetBufferAt = 0;
    HRESULT getBufferFailure = AUDCLNT_E_DEVICE_INVALIDATED;

    // The pause after a release (pauseAfterRelease).
    std::condition_variable pauseChanged;
    bool pausing = false;  // a thread waits in the pause now
    bool resumed = false;  // the test has let it go
    // True once a thread waits in the pause; false if none does within the limit.
    bool waitForPause(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Lets the paused thread go, and any that reaches the pause later.
    void resume();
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
