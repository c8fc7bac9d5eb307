/*
 * Captures webcam frames through a DirectShow graph of capture filter, Sample Grabber and Null
 * Renderer, and serves them to the acquisition task's reads. Construction builds the graph, lists
 * the camera's video-info formats that have usable frame rates, stores the properties and reads
 * the ranges of the image and lens controls. Setting SelectedFormat or FrameRate applies a media
 * type to the capture pin, and SelectedFormat also updates the frame layout. start runs the graph,
 * and the grabber's callback hands each buffer to deliver, which keeps it in the frame store while
 * capturing. One lock guards the layout, the frame store and the capturing flag, which the
 * script's thread and DirectShow's share.
 */
#include "WebcamTask.h"

#include <uuids.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "Truncation.h"
#include "WebcamDevice.h"
#include "daq_error.h"

// mingw's qedit.h declares the Sample Grabber's interfaces but not these
// classes; libstrmiids defines them.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

using Microsoft::WRL::ComPtr;

namespace {

// Frame intervals divide this to give rates: an interval of 333333 ticks gives 30 Hz.
constexpr int64_t kTicksPerSecond = 10000000; // REFERENCE_TIME units

// The subtypes a task takes, by subtype code.
struct Subtype
{
    const GUID* guid;
    const char* name;
};
// The index in this table is the subtype code and matches WebcamFrameLayout's enum from MJPEG 0 to
// RGB555 5, so the two orders must stay in step.
const Subtype kSubtypes[] = {
    {&MEDIASUBTYPE_MJPG, "MJPEG"}, {&MEDIASUBTYPE_YUY2, "YUY2"},   {&MEDIASUBTYPE_RGB565, "RGB565"},
    {&MEDIASUBTYPE_RGB24, "RGB24"}, {&MEDIASUBTYPE_RGB32, "RGB32"}, {&MEDIASUBTYPE_RGB555, "RGB555"},
};

int SubtypeCode(const GUID& subtype)
{
    for (size_t code = 0; code < std::size(kSubtypes); ++code)
        if (IsEqualGUID(subtype, *kSubtypes[code].guid))
            return int(code);
    // Any other subtype gives Unsupported, which listFormats rejects.
    return WebcamFrameLayout::Unsupported;
}

// The camera's image controls (IAMVideoProcAmp) and lens controls
// (IAMCameraControl), each a property [value, flags] and a range property
// of the same name with "Range" appended.
struct Control
{
    const char* name;
    bool lens; // IAMCameraControl rather than IAMVideoProcAmp
    LONG property;
    const char* failure;
};
// Entries from Pan on go through IAMCameraControl. Each failure text is the message setControl
// raises when the camera refuses the setting.
const Control kControls[] = {
    {"Brightness", false, VideoProcAmp_Brightness, "WebcamTask, Failed to adjust brightness"},
    {"Contrast", false, VideoProcAmp_Contrast, "WebcamTask, Failed to adjust contrast"},
    {"Hue", false, VideoProcAmp_Hue, "WebcamTask, Failed to adjust hue"},
    {"Saturation", false, VideoProcAmp_Saturation, "WebcamTask, Failed to adjust saturation"},
    {"Sharpness", false, VideoProcAmp_Sharpness, "WebcamTask, Failed to adjust sharpness"},
    {"Gamma", false, VideoProcAmp_Gamma, "WebcamTask, Failed to adjust gamma"},
    {"ColorEnable", false, VideoProcAmp_ColorEnable, "WebcamTask, Failed to change color/blackwhite"},
    {"WhiteBalance", false, VideoProcAmp_WhiteBalance, "WebcamTask, Failed to adjust while balance"},
    {"BacklightCompensation", false, VideoProcAmp_BacklightCompensation,
     "WebcamTask, Failed to change backlight compensation"},
    {"Gain", false, VideoProcAmp_Gain, "WebcamTask, Failed to adjust gain"},
    {"Pan", true, CameraControl_Pan, "WebcamTask, Failed to adjust pan"},
    {"Tilt", true, CameraControl_Tilt, "WebcamTask, Failed to adjust tilt"},
    {"Roll", true, CameraControl_Roll, "WebcamTask, Failed to adjust roll"},
    {"Zoom", true, CameraControl_Zoom, "WebcamTask, Failed to adjust zoom"},
    {"Exposure", true, CameraControl_Exposure, "WebcamTask, Failed to adjust exposure"},
    {"Iris", true, CameraControl_Iris, "WebcamTask, Failed to adjust iris"},
    {"Focus", true, CameraControl_Focus, "WebcamTask, Failed to adjust focus"},
};
// One past the last index, returned for a name that is no control.
constexpr size_t kNoControl = std::size(kControls);

size_t ControlIndex(const CStringEx& name)
{
    for (size_t i = 0; i < std::size(kControls); ++i)
        if (name == kControls[i].name)
            return i;
    return kNoControl;
}

CStringEx RangeName(const Control& control)
{
    return CStringEx(control.name) + "Range";
}

// Frees a media type from GetStreamCaps: its format block, its pUnk reference and the structure
// itself.
void FreeMediaType(AM_MEDIA_TYPE* mediaType)
{
    if (!mediaType)
        return;
    if (mediaType->pbFormat)
        CoTaskMemFree(mediaType->pbFormat);
    if (mediaType->pUnk)
        mediaType->pUnk->Release();
    CoTaskMemFree(mediaType);
}

VIDEOINFOHEADER& Header(const WebcamTask::Format& format)
{
    // Valid only for formats listFormats kept, those with FORMAT_VideoInfo and a format block at
    // least VIDEOINFOHEADER long.
    return *reinterpret_cast<VIDEOINFOHEADER*>(format.mediaType->pbFormat);
}

void Check(HRESULT hr, const char* failure)
{
    if (FAILED(hr))
        throw daq_error(std::string(failure));
}

// The first pin of a filter whose direction is the one asked for, in
// EnumPins order.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || !pins)
        return nullptr;
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the previous pin before Next fills the slot, so each pin passed
    // over is released.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pin) {
        PIN_DIRECTION its;
        if (SUCCEEDED(pin->QueryDirection(&its)) && its == direction)
            return pin;
    }
    return nullptr;
}

HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream)
{
    ComPtr<IPin> in = FirstPin(downstream, PINDIR_INPUT);
    if (!in)
        return E_FAIL;
    ComPtr<IPin> out = FirstPin(upstream, PINDIR_OUTPUT);
    if (!out)
        return E_FAIL;
    // IGraphBuilder::Connect may place intermediate filters between the two pins to make the
    // connection.
    return graph->Connect(out.Get(), in.Get());
}

} // namespace

// ---- WebcamTaskCallback ------------------------------------------------------

WebcamTaskCallback::WebcamTaskCallback(WebcamTask* task) : task_(task) {}

HRESULT WebcamTaskCallback::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ISampleGrabberCB))) {
        *out = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG WebcamTaskCallback::AddRef()
{
    // No reference counting: the callback lives as long as the task's unique_ptr, or longer when
    // the destructor releases it, so AddRef and Release return constants.
    return 2;
}

ULONG WebcamTaskCallback::Release()
{
    return 1;
}

HRESULT WebcamTaskCallback::SampleCB(double, IMediaSample*)
{
    // The grabber is given mode 1 in buildGraph, so it calls BufferCB and not this.
    return 0;
}

HRESULT WebcamTaskCallback::BufferCB(double time, BYTE* buffer, LONG length)
{
    // gate_ makes detach wait for a delivery in progress; once detach returns, no delivery reaches
    // the task.
    std::lock_guard<CriticalSection> hold(gate_);
    if (task_)
        task_->deliver(time, buffer, length);
    return 0;
}

void WebcamTaskCallback::detach()
{
    std::lock_guard<CriticalSection> hold(gate_);
    task_ = nullptr;
}

// ---- WebcamTask::Format ------------------------------------------------------

WebcamTask::Format::Format(AM_MEDIA_TYPE* type, uint32_t minimum, uint32_t maximum, uint32_t own)
    : mediaType(type), minimumRate(minimum), maximumRate(maximum), rate(own)
{
}

WebcamTask::Format::~Format()
{
    // A Format owns its media type from construction and frees it here.
    FreeMediaType(mediaType);
}

// ---- construction ------------------------------------------------------------

WebcamTask::WebcamTask(WebcamDevice* owner, uint64_t taskNumber)
    : AITask(taskNumber), callback(std::make_unique<WebcamTaskCallback>(this)), device(owner)
{
    if (!device || !device->moniker)
        throw daq_error("WebcamTask, Invalid device!");
    // Order matters: listFormats needs the builder and capture filter, storeProperties needs the
    // formats, and readControlRanges queries the capture filter.
    buildGraph();
    listFormats();
    storeProperties();
    readControlRanges();
}

void WebcamTask::buildGraph()
{
    Check(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&builder)),
          "WebcamTask, CoCreateInstance(CLSID_CaptureGraphBuilder2)");
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&graph)),
          "WebcamTask, CoCreateInstance(CLSID_FilterGraph)");
    Check(builder->SetFiltergraph(graph.Get()), "WebcamTask, Failed to connect the graph with the builder!");
    // Each task binds a capture filter of its own from the device's moniker.
    Check(device->moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&captureFilter)),
          "WebcamTask, Failed to create a capture filter from the selected device!");
    Check(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&grabberFilter)),
          "WebcamTask, CoCreateInstance(CLSID_SampleGrabber)");
    Check(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&nullRenderer)),
          "WebcamTask, CoCreateInstance(CLSID_NullRenderer)");

    Check(graph->AddFilter(captureFilter.Get(), L"CaptureFilter"), "WebcamTask, pGraph->AddFilter(pVideoSource)");
    Check(graph->AddFilter(grabberFilter.Get(), L"SampleGrabber"), "WebcamTask, pGraph->AddFilter(pGrabberFilter)");
    Check(graph->AddFilter(nullRenderer.Get(), L"NullRenderer"), "WebcamTask, pGraph->AddFilter(pNullRenderer)");

    // The grabber's input must be connected before its output can connect to the null renderer.
    Check(ConnectFilters(graph.Get(), captureFilter.Get(), grabberFilter.Get()), "WebcamTask, Can't find the camera!");
    Check(ConnectFilters(graph.Get(), grabberFilter.Get(), nullRenderer.Get()), "WebcamTask, Unsupported media type!");

    Check(graph.As(&mediaControl), "WebcamTask, pGraph->QueryInterface<IMediaControl>");
    Check(grabberFilter.As(&grabber), "WebcamTask, pGrabberFilter->QueryInterface<ISampleGrabber>");
    // Mode 1 selects BufferCB, which receives a copy of each sample's buffer with its time.
    Check(grabber->SetCallback(callback.get(), 1), "WebcamTask, pGrabber->SetCallback");
}

void WebcamTask::listFormats()
{
    int count = 0, size = 0;
    const char* noConfig = "WebcamTask, FindInterface(&PIN_CATEGORY_CAPTURE)";
    // The stream configuration of the capture filter's video capture pin, through which every
    // format is read and later set.
    Check(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, captureFilter.Get(),
                                 IID_IAMStreamConfig, reinterpret_cast<void**>(streamConfig.ReleaseAndGetAddressOf())),
          noConfig);
    Check(streamConfig->GetNumberOfCapabilities(&count, &size), noConfig);

    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mediaType = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (FAILED(streamConfig->GetStreamCaps(i, &mediaType, reinterpret_cast<BYTE*>(&caps))) || !mediaType)
            continue;
        // Owned from here, so each continue frees the media type; release hands it to the Format,
        // which frees it later.
        std::unique_ptr<AM_MEDIA_TYPE, void (*)(AM_MEDIA_TYPE*)> owned(mediaType, FreeMediaType);
        // Only video-info formats with a valid header and one of the six subtype codes are
        // offered.
        if (!IsEqualGUID(mediaType->formattype, FORMAT_VideoInfo) || !mediaType->pbFormat ||
            mediaType->cbFormat < sizeof(VIDEOINFOHEADER) || SubtypeCode(mediaType->subtype) > WebcamFrameLayout::RGB555)
            continue;
        const VIDEOINFOHEADER& header = *reinterpret_cast<const VIDEOINFOHEADER*>(mediaType->pbFormat);
        if (header.bmiHeader.biWidth <= 0 || header.bmiHeader.biHeight <= 0 || header.bmiHeader.biBitCount == 0)
            continue;
        // A frame interval of 0 (or below), or a shortest interval above a
        // second, gives no frame rate: such a format cannot be offered.
        if (header.AvgTimePerFrame <= 0 || caps.MinFrameInterval <= 0 || caps.MaxFrameInterval <= 0 ||
            caps.MinFrameInterval > kTicksPerSecond)
            continue;
        // The longest interval gives the least rate, raised to at least 1: a MaxFrameInterval of
        // 20000000 gives 0, which becomes 1. MinFrameInterval 333333 gives a maximum of 30.
        const uint32_t minimum = std::max<uint32_t>(1, uint32_t(kTicksPerSecond / caps.MaxFrameInterval));
        const uint32_t maximum = uint32_t(kTicksPerSecond / caps.MinFrameInterval);
        // The format's own rate, from its average frame interval.
        const uint32_t rate = uint32_t(std::min<int64_t>(kTicksPerSecond / header.AvgTimePerFrame, UINT32_MAX));
        formats.push_back(std::make_shared<Format>(owned.release(), minimum, maximum, rate));
    }
    if (formats.empty())
        throw daq_error("WebcamTask, No supported format found");

    for (const auto& format : formats) {
        const VIDEOINFOHEADER& header = Header(*format);
        CStringEx text;
        // Each text reads like "640 x 480, 30 Hz, YUY2"; together they become SupportedFormat.
        text.Format("%d x %d, %d Hz, %s", int(header.bmiHeader.biWidth), int(header.bmiHeader.biHeight),
                    int(format->rate), kSubtypes[SubtypeCode(format->mediaType->subtype)].name);
        formatTexts.push_back(text);
    }
}

void WebcamTask::storeProperties()
{
    addchannel(0, 0.0f, 0.0f);
    // Setable::set stores a value without WebcamTask::set's checks. SelectedFormat, TriggerType
    // and VerticalFlip go through set so that their effects on the camera, layout and trigger flag
    // take place.
    Setable::set("SupportedFormat", Property("SupportedFormat", formatTexts, formatTexts.size(), 1));
    // FrameRate starts at the first format's rate; selectFormat then clamps it into the selected
    // format's range.
    Setable::set("FrameRate", Property("FrameRate", double(formats.front()->rate)));
    size_t selected = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        // The first format 320 pixels wide is selected, else the first format; SelectedFormat is
        // 1-based.
        if (Header(*formats[i]).bmiHeader.biWidth == 320) {
            selected = i;
            break;
        }
    }
    set("SelectedFormat", Property("SelectedFormat", double(selected + 1)));
    set("TriggerType", Property("TriggerType", "Immediate"));
    set("VerticalFlip", Property("VerticalFlip", 0.0));
    // Every range property exists but stays empty until readControlRanges fills those the camera
    // answers.
    for (const Control& control : kControls)
        Setable::set(RangeName(control), Property());
}

void WebcamTask::readControlRanges()
{
    // Either interface may be missing; the control calls then fail with E_NOINTERFACE.
    captureFilter.As(&procAmp);
    captureFilter.As(&cameraControl);
    // Cameras answer their ranges only once they have settled after the
    // graph was built.
    Sleep(100);
    for (const Control& control : kControls) {
        LONG minimum = 0, maximum = 0, step = 0, standard = 0, caps = 0;
        HRESULT hr = E_NOINTERFACE;
        if (control.lens && cameraControl)
            hr = cameraControl->GetRange(control.property, &minimum, &maximum, &step, &standard, &caps);
        else if (!control.lens && procAmp)
            hr = procAmp->GetRange(control.property, &minimum, &maximum, &step, &standard, &caps);
        if (SUCCEEDED(hr)) {
            // Stored as a 1 x 5 property of minimum, maximum, step, default and capability flags.
            const std::vector<double> range = {double(minimum), double(maximum), double(step), double(standard),
                                               double(caps)};
            Setable::set(RangeName(control), Property(RangeName(control), range, 1, 5));
        }
    }
}

WebcamTask::~WebcamTask()
{
    {
        // capturing is cleared first, under the lock, so deliver keeps nothing more while the
        // graph stops.
        std::lock_guard<CriticalSection> hold(lock);
        capturing = false;
    }
    const bool stopped = stopGraph();
    if (grabber)
        grabber->SetCallback(nullptr, 1);
    callback->detach();
    // A graph that did not report stopped may still deliver into the
    // callback after the grabber has let it go; it must outlive the task.
    if (!stopped)
        callback.release();
}

// ---- properties --------------------------------------------------------------

void WebcamTask::set(const CStringEx& name, Property value)
{
    auto stored = properties.find(name);
    // Setting the value already stored does nothing, not even the running check.
    if (stored != properties.end() && stored->second == value)
        return;

    const size_t control = ControlIndex(name);
    if (name == "VerticalFlip") {
        std::lock_guard<CriticalSection> hold(lock);
        // VerticalFlip may change while running; the next delivered frame uses it.
        layout.flip = value.scalar() > 0;
    } else if (control != kNoControl) {
        // Controls go to the camera even while running; get reads them back from the camera, not
        // from the stored copy.
        setControl(control, value);
    } else if (running()) {
        // Every other property is refused while running, including ones with no handling below.
        throw daq_error("%s: Property can not be set while Running is set to 'On'.", name.c_str());
    } else if (name == "FrameRate") {
        setFrameRate(name, value);
    } else if (name == "SelectedFormat") {
        selectFormat(name, value);
    }
    // Reached only when no branch has thrown, so a refused value leaves the old one stored.
    // setFrameRate may have replaced value with the whole rate it applied.
    Setable::set(name, value);
    if (name == "TriggerType")
        manualTrigger = value.text() != "Immediate" ? 1 : 0;
}

Property WebcamTask::get(const CStringEx& name, bool clear)
{
    if (name == "VerticalFlip") {
        std::lock_guard<CriticalSection> hold(lock);
        return Property(name, layout.flip);
    }
    const size_t control = ControlIndex(name);
    if (control != kNoControl)
        return getControl(control);
    return Setable::get(name, clear);
}

size_t WebcamTask::selectedIndex()
{
    // The stored 1-based choice as a 0-based index, capped at the last format.
    const uint64_t index = acqcore_numbers::truncate_to_uint64(Setable::get("SelectedFormat", false).scalar() - 1);
    return size_t(std::min<uint64_t>(index, formats.size() - 1));
}

void WebcamTask::applyFormat(const CStringEx& property, Format& format, uint32_t rate)
{
    VIDEOINFOHEADER& header = Header(format);
    const REFERENCE_TIME previous = header.AvgTimePerFrame;
    // rate is at least 1 here: setFrameRate checks it against minimumRate, which is at least 1,
    // and selectFormat clamps it. A rate of 30 gives 333333 ticks.
    header.AvgTimePerFrame = kTicksPerSecond / rate;
    // On failure the header keeps its previous interval, so the stored format stays unchanged.
    if (FAILED(streamConfig->SetFormat(format.mediaType))) {
        header.AvgTimePerFrame = previous;
        throw daq_error("%s: An error occurred while setting the video format.", property.c_str());
    }
}

void WebcamTask::setFrameRate(const CStringEx& name, Property& value)
{
    // Through the integer family: a NaN, a negative or a huge rate comes out
    // far above any camera's range instead of as an undefined conversion.
    const uint64_t rate = acqcore_numbers::truncate_to_uint64(value.scalar());
    Format& format = *formats[selectedIndex()];
    // For example, a format offering 5 to 30 Hz refuses 60 with "Please choose between 5 and 30."
    if (rate < format.minimumRate || rate > format.maximumRate)
        throw daq_error("%s: Please choose between %d and %d.", name.c_str(), int(format.minimumRate),
                        int(format.maximumRate));
    applyFormat(name, format, uint32_t(rate));
    // The stored value becomes the whole rate that was applied.
    value = Property(name, double(rate));
}

void WebcamTask::selectFormat(const CStringEx& name, const Property& value)
{
    const uint64_t index = acqcore_numbers::truncate_to_uint64(value.scalar() - 1);
    if (index >= formats.size())
        throw daq_error("%s: Please choose between 1 and %d.", name.c_str(), int(formats.size()));
    Format& format = *formats[size_t(index)];
    uint64_t rate = acqcore_numbers::truncate_to_uint64(Setable::get("FrameRate", false).scalar());
    // The current rate is clamped into the new format's range: 60 for a 5 to 30 Hz format becomes
    // 30.
    rate = std::min<uint64_t>(std::max<uint64_t>(rate, format.minimumRate), format.maximumRate);
    applyFormat(name, format, uint32_t(rate));

    const VIDEOINFOHEADER& header = Header(format);
    const int code = SubtypeCode(format.mediaType->subtype);
    {
        // The layout changes under the lock, because deliver reads it on DirectShow's thread.
        std::lock_guard<CriticalSection> hold(lock);
        layout.width = header.bmiHeader.biWidth;
        layout.height = header.bmiHeader.biHeight;
        layout.bitCount = header.bmiHeader.biBitCount;
        layout.subtype = code;
    }
    // RGB24 and RGB32 frames are kept as RGB565, so Format names what reads receive.
    const bool packed = code == WebcamFrameLayout::RGB24 || code == WebcamFrameLayout::RGB32;
    Setable::set("Format", Property("Format", packed ? "RGB565" : kSubtypes[code].name));
    Setable::set("Width", Property("Width", int32_t(header.bmiHeader.biWidth)));
    Setable::set("Height", Property("Height", int32_t(header.bmiHeader.biHeight)));
    Setable::set("FrameRate", Property("FrameRate", double(rate)));
    // Minimum, maximum, a step of 1, the format's own rate, then 2.
    const std::vector<double> range = {double(format.minimumRate), double(format.maximumRate), 1.0,
                                       double(format.rate), 2.0};
    Setable::set("FrameRateRange", Property("FrameRateRange", range, 1, 5));
}

void WebcamTask::setControl(size_t index, const Property& value)
{
    const Control& control = kControls[index];
    // A control value is [value, flags]; a shorter one raises std::out_of_range.
    if (value.numbers.size() < 2)
        throw std::out_of_range("invalid vector<T> subscript");
    const LONG setting = acqcore_numbers::truncate_to_int32(value.numbers[0]);
    const LONG flags = acqcore_numbers::truncate_to_int32(value.numbers[1]);
    // A camera without the interface cannot take the setting: its ranges
    // are empty, and the setting fails like any other the camera refuses.
    HRESULT hr = E_NOINTERFACE;
    if (control.lens && cameraControl)
        hr = cameraControl->Set(control.property, setting, flags);
    else if (!control.lens && procAmp)
        hr = procAmp->Set(control.property, setting, flags);
    if (FAILED(hr))
        throw daq_error(std::string(control.failure));
}

Property WebcamTask::getControl(size_t index)
{
    const Control& control = kControls[index];
    LONG setting = 0, flags = 0;
    HRESULT hr = E_NOINTERFACE;
    if (control.lens && cameraControl)
        hr = cameraControl->Get(control.property, &setting, &flags);
    else if (!control.lens && procAmp)
        hr = procAmp->Get(control.property, &setting, &flags);
    // A failed read, or a missing interface, gives an empty property.
    if (FAILED(hr))
        return Property();
    return Property(control.name, std::vector<double>{double(setting), double(flags)}, 1, 2);
}

// ---- running -----------------------------------------------------------------

void WebcamTask::start()
{
    {
        std::lock_guard<CriticalSection> hold(lock);
        running(true);
        // Frames of the previous run are dropped at each start, and every marker and position
        // returns to 0.
        frames.clear();
        // Frames are kept from the first one the graph delivers unless the
        // script triggers by hand.
        if (!manualTrigger) {
            logging(true);
            capturing = true;
        }
    }
    // Run is called without the lock, which deliver takes on DirectShow's thread.
    if (mediaControl && FAILED(mediaControl->Run())) {
        // A failed run undoes every flag set above.
        std::lock_guard<CriticalSection> hold(lock);
        capturing = false;
        logging(false);
        running(false);
        throw daq_error("WebcamTask::start, pMediaControl->Run");
    }
}

void WebcamTask::trigger(size_t)
{
    std::lock_guard<CriticalSection> hold(lock);
    // A trigger while not running is ignored; a repeated trigger leaves capture on.
    if (!running())
        return;
    logging(true);
    capturing = true;
}

void WebcamTask::stop()
{
    {
        std::lock_guard<CriticalSection> hold(lock);
        if (!running())
            return;
        capturing = false;
        // A manual trigger's first stop ends the capture and keeps the graph
        // running for the next trigger; the second stops it.
        if (manualTrigger && logging()) {
            logging(false);
            return;
        }
    }
    // The graph stops outside the lock, so a delivery in progress can take the lock and finish.
    stopGraph();
    std::lock_guard<CriticalSection> hold(lock);
    logging(false);
    running(false);
}

bool WebcamTask::stopGraph()
{
    if (!mediaControl)
        return true;
    // Waits up to 1000 ms for the state change. An intermediate state or a timeout counts as not
    // stopped, which makes the destructor keep the callback alive.
    mediaControl->Stop();
    OAFilterState state = State_Running;
    return mediaControl->GetState(1000, &state) == S_OK && state == State_Stopped;
}

void WebcamTask::deliver(double time, const BYTE* buffer, LONG length)
{
    try {
        std::lock_guard<CriticalSection> hold(lock);
        // Null buffers and negative lengths are dropped, as are frames arriving before start or
        // trigger and after stop.
        if (!capturing || !buffer || length < 0)
            return;
        // A frame the store cannot keep is dropped; the grabber still receives success.
        frames.keep(layout, time, buffer, size_t(length));
    } catch (...) {
        // Out of memory: the frame is lost, DirectShow's thread goes on.
    }
}

// ---- reading -----------------------------------------------------------------

uint64_t WebcamTask::read(WebcamFrameStore::Operation op, void* out, size_t count, void* times, GetDataInfo* info)
{
    std::lock_guard<CriticalSection> hold(lock);
    WebcamFrameStore::Output output;
    // Output follows the current format, not each frame's own: MJPEG goes to addresses, every
    // other format to slots of width x height x 2 bytes.
    output.addresses = layout.subtype == WebcamFrameLayout::MJPEG;
    output.slotBytes = size_t(uint64_t(layout.width) * uint64_t(layout.height) * 2);
    // times is the reserved pointer of the calls below; with out and count, it tells the store
    // which of its three calls this is.
    return frames.read(op, out, count, static_cast<double*>(times), output, info);
}

size_t WebcamTask::getdata(double* out, size_t outSize, size_t, GetDataInfo* info, void* reserved)
{
    if (info) {
        // info receives the current frame rate and trigger sample; the read adds the copied range.
        info->rate = Setable::get("FrameRate", false).scalar();
        info->trigger = triggerSample;
    }
    return size_t(read(WebcamFrameStore::GetData, out, outSize, reserved, info));
}

size_t WebcamTask::peekdata(double* out, size_t outSize, void* reserved)
{
    return size_t(read(WebcamFrameStore::PeekData, out, outSize, reserved));
}

size_t WebcamTask::getsample(double* out, size_t outSize, void* reserved)
{
    return size_t(read(WebcamFrameStore::GetSample, out, outSize, reserved));
}

uint64_t WebcamTask::peekfront(double* out, size_t outSize, void* reserved)
{
    return read(WebcamFrameStore::PeekFront, out, outSize, reserved);
}

size_t WebcamTask::getback(double* out, size_t outSize, void* reserved)
{
    return size_t(read(WebcamFrameStore::GetBack, out, outSize, reserved));
}

void WebcamTask::flushdata(size_t)
{
    std::lock_guard<CriticalSection> hold(lock);
    // Flushes up to the flush marker, or every frame when no marker is set.
    frames.flush();
}

uint64_t WebcamTask::samplesAcquired()
{
    std::lock_guard<CriticalSection> hold(lock);
    // Counts every frame kept since start, flushed ones included.
    return frames.acquired();
}

uint64_t WebcamTask::samplesAvailable()
{
    std::lock_guard<CriticalSection> hold(lock);
    return frames.available();
}

uint64_t WebcamTask::flushmarker()
{
    std::lock_guard<CriticalSection> hold(lock);
    // Each marker is the number of frames kept at the time of the call.
    return frames.flushmarker();
}

uint64_t WebcamTask::frontmarker()
{
    std::lock_guard<CriticalSection> hold(lock);
    return frames.frontmarker();
}

uint64_t WebcamTask::backmarker()
{
    std::lock_guard<CriticalSection> hold(lock);
    return frames.backmarker();
}
