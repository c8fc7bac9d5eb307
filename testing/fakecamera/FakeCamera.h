// A stand-in for a video capture device, so that the webcam adaptor's real
// enumeration and graph code run where no camera exists. Each camera is a
// DirectShow source filter class registered in this process
// (CoRegisterClassObject) and listed in the video-input category of the
// system device enumerator (IFilterMapper2::RegisterFilter); the product
// finds it by its friendly name, binds its moniker and builds its graph on
// it as on a real camera.
//
// The filter has one output pin of category PIN_CATEGORY_CAPTURE with
// IAMStreamConfig, and optionally IAMVideoProcAmp and IAMCameraControl.
// While the graph runs, a streaming thread delivers the frames the test asks
// for (deliver) into the downstream pin through quartz's memory allocator.
// Frame n (counted over the camera's life) carries the bytes FrameByte(n, i)
// and the time stamp firstTime + n x timeStep.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fakecamera {

struct Format
{
    GUID subtype;
    LONG width = 0;
    LONG height = 0;
    WORD bitCount = 0;
    REFERENCE_TIME avgTimePerFrame = 333333; // 30 Hz
    LONGLONG minFrameInterval = 333333;      // 30 Hz at most
    LONGLONG maxFrameInterval = 10000000;    // 1 Hz at least
    bool videoInfo2 = false;                 // FORMAT_VideoInfo2 instead of FORMAT_VideoInfo
};

// The formats a test usually offers: 160 x 120 MJPG at 30 Hz (5 to 30 Hz).
Format Mjpg(LONG width, LONG height);
Format Yuy2(LONG width, LONG height);
Format Rgb565(LONG width, LONG height);
Format Rgb24(LONG width, LONG height);
Format Rgb32(LONG width, LONG height);
Format Rgb555(LONG width, LONG height);
Format Uyvy(LONG width, LONG height); // a subtype the product does not take

// One image or lens control: its range as GetRange reports it, its value,
// and whether Set or Get fail.
struct Control
{
    LONG min = 0, max = 255, step = 1, def = 128, caps = 2;
    LONG value = 128, flags = 2;
    bool failSet = false;
    bool failGet = false;
};

// One frame as the camera delivered it.
struct SentFrame
{
    uint64_t number;
    double time;              // seconds, as the sample time stamp
    Format format;            // the connection's format when it was sent
    std::vector<uint8_t> bytes;
};

// What a capture task keeps of an uncompressed frame the camera sent:
// 16-bit pixels row after row (RGB24 and RGB32 packed to RGB565), the
// rows flipped when asked; the rows' padding is not kept.
std::vector<uint8_t> KeptPixels(const SentFrame& sent, bool flip);

class Camera
{
public:
    explicit Camera(std::wstring friendlyName);

    // What the test sets before the product binds the camera.
    std::wstring friendlyName;
    std::vector<Format> formats;
    bool hasProcAmp = true;
    bool hasCameraControl = true;
    std::map<LONG, Control> procAmp;       // VideoProcAmp_* present; others fail GetRange
    std::map<LONG, Control> cameraControl; // CameraControl_* present
    std::set<int> failingCaps;             // GetStreamCaps indices that fail
    bool failCapsCount = false;            // GetNumberOfCapabilities fails
    bool failSetFormat = false;
    size_t shortBy = 0;                    // uncompressed frames this many bytes short
    // Small: the graph's renderer holds each frame until its time comes.
    REFERENCE_TIME firstTime = 10000;      // 1 ms
    REFERENCE_TIME timeStep = 10000;       // 1 ms
    bool keepSent = true;                  // record every frame's bytes

    // The bytes of the frames: byte i of frame n. MJPEG frames are
    // MjpegBytes(n) long.
    static uint8_t FrameByte(uint64_t n, size_t i);
    static size_t MjpegBytes(uint64_t n);

    // Asks the running filter for n frames and waits until they have been
    // handed downstream (false when no filter ran them within a long
    // guard time: a hang, not a timing goal).
    bool deliver(size_t n);
    // Frames without end while set, for tests of what happens while frames
    // arrive.
    void freeRun(bool on);

    // What happened.
    int filtersMade() const;        // one per moniker bind: a graph built on the camera
    int setFormatCalls() const;
    Format currentFormat() const;   // the output pin's format
    std::vector<SentFrame> sent() const;
    uint64_t sentCount() const;
    LONG controlValue(bool cameraControlSet, LONG property) const;

private:
    friend class Filter;
    friend class Pin;
    template <typename, bool>
    friend class Controls;
    // Guards everything the filters and the test share: the controls, the
    // delivery counts and what was sent.
    mutable std::mutex lock_;
    std::condition_variable changed_;
    size_t pending_ = 0;     // frames asked for and not yet taken by a filter
    size_t owed_ = 0;        // frames asked for and not yet handed downstream
    size_t inFlight_ = 0;    // frames being handed downstream
    bool freeRun_ = false;
    uint64_t sentCount_ = 0;
    std::vector<SentFrame> sent_;
    int filtersMade_ = 0;
    int setFormatCalls_ = 0;
    Format current_{};
};

// The cameras, registered for the fixture's life; registration order is
// the order of the list. Only one set of fake cameras exists at a time on a
// Wine server: the category is shared by every process, so the fixture
// holds a machine-wide lock while its cameras are listed, and clears what a
// crashed run may have left.
class Registration
{
public:
    explicit Registration(std::vector<std::shared_ptr<Camera>> cameras);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    bool ok() const { return ok_; }
    const std::string& failure() const { return failure_; }

private:
    struct Entry
    {
        CLSID clsid;
        std::wstring instance;
        DWORD cookie = 0;
    };
    HANDLE mutex_ = nullptr;
    std::vector<Entry> entries_;
    bool ok_ = false;
    std::string failure_;
};

// Holds the category lock with no fake camera listed: what a PC without a
// camera shows.
class NoCameras
{
public:
    NoCameras();
    ~NoCameras();
    NoCameras(const NoCameras&) = delete;
    NoCameras& operator=(const NoCameras&) = delete;

private:
    HANDLE mutex_ = nullptr;
};

} // namespace fakecamera
