#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "AITask.h"
#include "CriticalSection.h"
#include "WebcamFrameLayout.h"
#include "WebcamFrameStore.h"

struct WebcamDevice;
class WebcamTask;

// The Sample Grabber's callback into a task. The task owns it, so it does
// not count references. A frame that DirectShow delivers after the task has
// let go of it (a graph that did not stop in time) finds no task and is
// dropped.
class WebcamTaskCallback final : public ISampleGrabberCB
{
public:
    explicit WebcamTaskCallback(WebcamTask* task);
    WebcamTaskCallback(const WebcamTaskCallback&) = delete;
    WebcamTaskCallback& operator=(const WebcamTaskCallback&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SampleCB(double time, IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE BufferCB(double time, BYTE* buffer, LONG length) override;

    // Waits for a delivery in progress, then delivers to no task.
    void detach();

private:
    CriticalSection gate_;
    WebcamTask* task_;
};

// The analog-input task of the "webcam" adaptor: a DirectShow graph from
// the device's capture filter through a Sample Grabber into a Null
// Renderer. Every frame delivered while capturing is kept (RGB24 and RGB32
// as RGB565, the other uncompressed formats as 16-bit pixels, MJPEG as
// delivered) and read through the five reading operations by the
// gateway's webcam frames job. The script chooses the format, frame rate,
// vertical flip and the camera's image and lens controls as properties.
//
// Threads: DirectShow delivers frames on its streaming thread, under the
// task's lock; everything else runs on the caller's thread. The graph is
// never run, stopped or waited for with the lock held: stopping waits for
// the streaming thread, which may be waiting for the lock.
class ACQCORE_API WebcamTask final : public AITask
{
public:
    // A video format the camera offers.
    class ACQCORE_API Format
    {
    public:
        // Takes the media type as the stream configuration returned it.
        Format(AM_MEDIA_TYPE* mediaType, uint32_t minimumRate, uint32_t maximumRate, uint32_t rate);
        Format(const Format&) = delete;
        Format& operator=(const Format&) = delete;
        virtual ~Format();

        AM_MEDIA_TYPE* mediaType;
        uint32_t minimumRate; // frames per second, at least 1
        uint32_t maximumRate;
        uint32_t rate;        // the format's own
    };
    using FrameInfo = WebcamFrameInfo;

    // Builds the graph and the property table; throws daq_error.
    WebcamTask(WebcamDevice* device, uint64_t taskNumber);
    ~WebcamTask() override;
    WebcamTask(const WebcamTask&) = delete;
    WebcamTask& operator=(const WebcamTask&) = delete;

    void start() override;
    void stop() override;
    void trigger(size_t value) override;
    void flushdata(size_t nseg) override;
    size_t getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void* reserved) override;
    size_t peekdata(double* out, size_t outSize, void* reserved) override;
    size_t getsample(double* out, size_t outSize, void* reserved) override;
    uint64_t peekfront(double* out, size_t outSize, void* reserved) override;
    size_t getback(double* out, size_t outSize, void* reserved) override;
    uint64_t samplesAcquired() override;
    uint64_t samplesAvailable() override;
    uint64_t flushmarker() override;
    uint64_t frontmarker() override;
    uint64_t backmarker() override;

    void set(const CStringEx& name, Property value) override;
    Property get(const CStringEx& name, bool clear) override;

private:
    friend class WebcamTaskCallback;

    void buildGraph();
    void listFormats();
    void storeProperties();
    void readControlRanges();

    // Applies the selected format at a rate; throws the property's text.
    void applyFormat(const CStringEx& property, Format& format, uint32_t rate);
    size_t selectedIndex();
    void setFrameRate(const CStringEx& name, Property& value);
    void selectFormat(const CStringEx& name, const Property& value);
    void setControl(size_t control, const Property& value);
    Property getControl(size_t control);

    // Stops the graph and waits for it; true when it reports stopped.
    bool stopGraph();
    // A delivered frame, on DirectShow's thread.
    void deliver(double time, const BYTE* buffer, LONG length);
    uint64_t read(WebcamFrameStore::Operation op, void* out, size_t count, void* times, GetDataInfo* info = nullptr);

    // Declared first, destroyed last: DirectShow's thread may reach the
    // callback, and through it the lock, until the graph has gone.
    std::unique_ptr<WebcamTaskCallback> callback;
    CriticalSection lock;

    Microsoft::WRL::ComPtr<ICaptureGraphBuilder2> builder;
    Microsoft::WRL::ComPtr<IGraphBuilder> graph;
    Microsoft::WRL::ComPtr<IBaseFilter> captureFilter;
    Microsoft::WRL::ComPtr<IBaseFilter> grabberFilter;
    Microsoft::WRL::ComPtr<IBaseFilter> nullRenderer;
    Microsoft::WRL::ComPtr<ISampleGrabber> grabber;
    Microsoft::WRL::ComPtr<IMediaControl> mediaControl;
    Microsoft::WRL::ComPtr<IAMStreamConfig> streamConfig;
    Microsoft::WRL::ComPtr<IAMVideoProcAmp> procAmp;
    Microsoft::WRL::ComPtr<IAMCameraControl> cameraControl;

    WebcamDevice* device;
    // Under the lock: what the streaming thread reads.
    bool capturing = false;
    WebcamFrameLayout layout; // the selected format's geometry and subtype, and the vertical flip
    WebcamFrameStore frames;

    int manualTrigger = 0;
    std::vector<CStringEx> formatTexts;
    std::vector<std::shared_ptr<Format>> formats;
};
