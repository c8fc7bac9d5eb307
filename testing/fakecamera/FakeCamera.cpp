/*
 * Presents test cameras to DirectShow. Each Camera is served by a COM class whose filter has one
 * capture output pin, registered in the video input device category. Registration takes a
 * cross-process mutex, clears stale entries, then registers a class factory and a category entry
 * per camera; its destructor undoes both. The pin agrees a media type and an allocator with the
 * downstream pin. Once the filter is paused, its streaming thread fills buffers with the FrameByte
 * pattern, sending frames when deliver asks for them or continuously under freeRun, and records
 * counts and kept frames in the Camera under the Camera's lock.
 */
#include "FakeCamera.h"

#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using Microsoft::WRL::ComPtr;

namespace fakecamera {

namespace {

// The pin's id and name, as answered by QueryId, QueryPinInfo and FindPin.
const wchar_t kPinName[] = L"Capture";
// The start of every instance key registered here, so ClearStaleCameras can find the leftovers of
// any process.
const wchar_t kInstancePrefix[] = L"StimgateFakeCamera-";
// A named mutex in the session namespace, shared by Registration and NoCameras in every process
// that uses them.
const wchar_t kCategoryLock[] = L"Local\\stimgate-fake-camera-category";

// ---- media types -----------------------------------------------------------

void FreeType(AM_MEDIA_TYPE& mt)
{
    // Releases what a media type owns and zeroes those fields, so calling FreeType twice, or
    // copying into the type afterwards, frees nothing twice.
    if (mt.pbFormat)
        CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk)
        mt.pUnk->Release();
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    mt.pUnk = nullptr;
}

void CopyType(AM_MEDIA_TYPE& to, const AM_MEDIA_TYPE& from)
{
    // Deep copy: the format block is duplicated with CoTaskMemAlloc and pUnk gets its own
    // reference. The caller must free the old contents of to first, because they are overwritten.
    to = from;
    to.pbFormat = nullptr;
    if (from.cbFormat && from.pbFormat) {
        to.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
        std::memcpy(to.pbFormat, from.pbFormat, from.cbFormat);
    } else {
        // A size without a block, or a block without a size, becomes no block at all.
        to.cbFormat = 0;
    }
    if (to.pUnk)
        to.pUnk->AddRef();
}

AM_MEDIA_TYPE* NewType(const AM_MEDIA_TYPE& from)
{
    // The struct itself comes from CoTaskMemAlloc, as IEnumMediaTypes::Next and GetFormat hand
    // types out; the caller frees both the block and the struct.
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    CopyType(*mt, from);
    return mt;
}

// An AM_MEDIA_TYPE that owns its format block.
class MediaType
{
public:
    MediaType() = default;
    explicit MediaType(const AM_MEDIA_TYPE& mt) { CopyType(mt_, mt); }
    MediaType(const MediaType& other) { CopyType(mt_, other.mt_); }
    MediaType& operator=(const MediaType& other)
    {
        // Self-assignment is skipped, because FreeType would release the block before CopyType
        // read it.
        if (this != &other) {
            FreeType(mt_);
            CopyType(mt_, other.mt_);
        }
        return *this;
    }
    ~MediaType() { FreeType(mt_); }
    const AM_MEDIA_TYPE& get() const { return mt_; }
    AM_MEDIA_TYPE& get() { return mt_; }

private:
    AM_MEDIA_TYPE mt_{};
};

bool IsMjpg(const Format& f)
{
    return IsEqualGUID(f.subtype, MEDIASUBTYPE_MJPG);
}

uint64_t RowPitch(const Format& f)
{
    // Bytes per row: whole bytes per pixel times the width, padded to a multiple of four. For
    // 24-bit at width 641, 3*641 = 1923 is padded to 1924. A negative width counts as zero.
    return (uint64_t(f.bitCount + 7) / 8 * uint64_t(std::max<LONG>(f.width, 0)) + 3) / 4 * 4;
}

// The buffer a frame of the format needs: MJPEG frames are never larger
// than an uncompressed 16-bit image.
uint64_t ImageBytes(const Format& f)
{
    // A negative height counts as zero, since the sign (which marks a top-down bitmap) does not
    // change the size.
    const uint64_t height = uint64_t(std::max<LONG>(f.height, 0));
    if (IsMjpg(f))
        return uint64_t(std::max<LONG>(f.width, 0)) * height * 2;
    return RowPitch(f) * height;
}

// A zeroed format block of the header's type, with its frame interval;
// returns its bitmap header.
template <typename Header>
BITMAPINFOHEADER* NewFormatBlock(AM_MEDIA_TYPE& mt, const GUID& formatType, REFERENCE_TIME avgTimePerFrame)
{
    // Header is VIDEOINFOHEADER or VIDEOINFOHEADER2; both have AvgTimePerFrame and bmiHeader,
    // which are the only fields set here, and the zeroing leaves every other field empty.
    mt.formattype = formatType;
    mt.cbFormat = sizeof(Header);
    mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(mt.cbFormat));
    std::memset(mt.pbFormat, 0, mt.cbFormat);
    auto* header = reinterpret_cast<Header*>(mt.pbFormat);
    header->AvgTimePerFrame = avgTimePerFrame;
    return &header->bmiHeader;
}

MediaType TypeOf(const Format& f)
{
    // Builds the media type the pin offers for a format; the returned MediaType owns its format
    // block.
    MediaType type;
    AM_MEDIA_TYPE& mt = type.get();
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = f.subtype;
    // MJPEG samples vary in size, so only uncompressed formats are marked fixed-size.
    mt.bFixedSizeSamples = !IsMjpg(f);
    mt.bTemporalCompression = FALSE;
    mt.lSampleSize = ULONG(ImageBytes(f));
    BITMAPINFOHEADER* bmi = f.videoInfo2 ? NewFormatBlock<VIDEOINFOHEADER2>(mt, FORMAT_VideoInfo2, f.avgTimePerFrame)
                                         : NewFormatBlock<VIDEOINFOHEADER>(mt, FORMAT_VideoInfo, f.avgTimePerFrame);
    bmi->biSize = sizeof(BITMAPINFOHEADER);
    bmi->biWidth = f.width;
    bmi->biHeight = f.height;
    bmi->biPlanes = 1;
    bmi->biBitCount = f.bitCount;
    const bool rgb = IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB24) || IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB32) ||
                     IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB565) || IsEqualGUID(f.subtype, MEDIASUBTYPE_RGB555);
    // RGB subtypes use BI_RGB; every other subtype uses the first field of its GUID as the
    // compression code.
    bmi->biCompression = rgb ? BI_RGB : f.subtype.Data1;
    bmi->biSizeImage = DWORD(ImageBytes(f));
    return type;
}

// The format a media type describes; false when it is none of ours.
bool FormatOf(const AM_MEDIA_TYPE& mt, Format& f)
{
    const BITMAPINFOHEADER* bmi = nullptr;
    // The size checks keep the header casts inside the block the caller gave.
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        f.avgTimePerFrame = vih->AvgTimePerFrame;
        f.videoInfo2 = false;
        bmi = &vih->bmiHeader;
    } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.pbFormat &&
               mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        f.avgTimePerFrame = vih->AvgTimePerFrame;
        f.videoInfo2 = true;
        bmi = &vih->bmiHeader;
    } else {
        return false;
    }
    // Only the fields that SameShape and TypeOf use are filled; the frame-interval limits keep
    // whatever f held before.
    f.subtype = mt.subtype;
    f.width = bmi->biWidth;
    f.height = bmi->biHeight;
    f.bitCount = bmi->biBitCount;
    return true;
}

bool SameShape(const Format& a, const Format& b)
{
    // The frame interval is not compared, so a request at any rate matches a listed format with
    // the same subtype, size, depth and header kind.
    return IsEqualGUID(a.subtype, b.subtype) && a.width == b.width && a.height == b.height &&
           a.bitCount == b.bitCount && a.videoInfo2 == b.videoInfo2;
}

// ---- COM plumbing ----------------------------------------------------------

// Reference counting for an object of its own.
template <typename Interface>
class Counted : public Interface
{
public:
    virtual ~Counted() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // The count starts at one: a new object carries the reference its creator must hand out or
    // release.
    std::atomic<ULONG> refs_{1};
};

// Hands out a reference: stores the interface and adds one, as QueryInterface must.
template <typename Interface>
HRESULT Answer(Interface* object, void** out)
{
    *out = object;
    object->AddRef();
    return S_OK;
}

// Shared IEnum logic over Self's count() and item(i), reached by a static cast; item must return
// something the caller will own.
template <typename Interface, typename Item, typename Self>
class Enumerator : public Counted<Interface>
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Interface)))
            return Answer(static_cast<Interface*>(this), out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override
    {
        if (!items)
            return E_POINTER;
        ULONG n = 0;
        // Stops at count or at the end. With two items and next_ at 1, Next(3) fetches one item
        // and returns S_FALSE.
        for (; n < count && next_ < size(); ++n, ++next_)
            items[n] = static_cast<Self*>(this)->item(next_);
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // The position is clamped to the end, and S_FALSE is answered whenever it lands there,
        // including on an exact skip to the end.
        next_ = std::min(size(), next_ + count);
        return next_ < size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Interface** out) override
    {
        if (!out)
            return E_POINTER;
        // The copy resumes at the same position, and its count starts at the one reference handed
        // to the caller.
        auto* copy = new Self(*static_cast<Self*>(this));
        *out = copy;
        return S_OK;
    }

protected:
    Enumerator() = default;
    // A copy starts with a fresh reference count rather than the original's.
    Enumerator(const Enumerator& other) : Counted<Interface>(), next_(other.next_) {}
    ULONG size() const { return static_cast<const Self*>(this)->count(); }

private:
    ULONG next_ = 0;
};

// Lists the filter's single pin; each item comes with a reference the caller releases.
class PinEnumerator final : public Enumerator<IEnumPins, IPin*, PinEnumerator>
{
public:
    explicit PinEnumerator(IPin* pin) : pin_(pin) {}
    PinEnumerator(const PinEnumerator& other) : Enumerator(other), pin_(other.pin_) {}
    ULONG count() const { return 1; }
    IPin* item(ULONG) const
    {
        pin_->AddRef();
        return pin_.Get();
    }

private:
    ComPtr<IPin> pin_;
};

// Lists media types from a snapshot taken when the enumerator was made; each item is a fresh
// CoTaskMemAlloc copy made by NewType.
class TypeEnumerator final : public Enumerator<IEnumMediaTypes, AM_MEDIA_TYPE*, TypeEnumerator>
{
public:
    explicit TypeEnumerator(std::vector<MediaType> types) : types_(std::move(types)) {}
    TypeEnumerator(const TypeEnumerator& other) : Enumerator(other), types_(other.types_) {}
    ULONG count() const { return ULONG(types_.size()); }
    AM_MEDIA_TYPE* item(ULONG i) const { return NewType(types_[i].get()); }

private:
    std::vector<MediaType> types_;
};

} // namespace

// ---- the camera's description ---------------------------------------------

Format Mjpg(LONG w, LONG h) { return {MEDIASUBTYPE_MJPG, w, h, 24}; }
Format Yuy2(LONG w, LONG h) { return {MEDIASUBTYPE_YUY2, w, h, 16}; }
Format Rgb565(LONG w, LONG h) { return {MEDIASUBTYPE_RGB565, w, h, 16}; }
Format Rgb24(LONG w, LONG h) { return {MEDIASUBTYPE_RGB24, w, h, 24}; }
Format Rgb32(LONG w, LONG h) { return {MEDIASUBTYPE_RGB32, w, h, 32}; }
Format Rgb555(LONG w, LONG h) { return {MEDIASUBTYPE_RGB555, w, h, 16}; }
Format Uyvy(LONG w, LONG h) { return {MEDIASUBTYPE_UYVY, w, h, 16}; }

// Reduces a kept frame to 16-bit pixels, two bytes each with the low byte first. 16-bit formats
// pass through unchanged, while 24- and 32-bit blue-green-red become 5-6-5. With flip, rows are
// read from the bottom up.
std::vector<uint8_t> KeptPixels(const SentFrame& sent, bool flip)
{
    const Format& f = sent.format;
    const size_t bytesPerPixel = (f.bitCount + 7) / 8;
    const size_t pitch = size_t(RowPitch(f));
    std::vector<uint8_t> out;
    for (LONG y = 0; y < f.height; ++y) {
        const uint8_t* row = sent.bytes.data() + size_t(flip ? f.height - 1 - y : y) * pitch;
        for (LONG x = 0; x < f.width; ++x) {
            const uint8_t* p = row + size_t(x) * bytesPerPixel;
            uint16_t pixel = uint16_t(p[0] | p[1] << 8);
            if (bytesPerPixel >= 3) // blue, green, red
                pixel = uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
            out.push_back(uint8_t(pixel & 0xFF));
            out.push_back(uint8_t(pixel >> 8));
        }
    }
    return out;
}

Camera::Camera(std::wstring name) : friendlyName(std::move(name)) {}

uint8_t Camera::FrameByte(uint64_t n, size_t i)
{
    // The byte at offset i of frame n, so a test can rebuild any frame from its number. Frame 0
    // starts 1, 8, 15; frame 1 starts 32, 39, 46.
    return uint8_t(n * 31 + i * 7 + (i >> 8) * 3 + 1);
}

size_t Camera::MjpegBytes(uint64_t n)
{
    // A compressed frame's length cycles through 13 sizes from 100 to 544 bytes; frame 14 is 100 +
    // 37*1 = 137 bytes.
    return 100 + 37 * size_t(n % 13);
}

bool Camera::deliver(size_t n)
{
    // Asks for n more frames and blocks until the streaming thread has sent every frame still
    // owed, for up to 60 seconds. On time-out both counts are cleared so a later call starts
    // fresh, and false is returned.
    std::unique_lock<std::mutex> hold(lock_);
    pending_ += n;
    owed_ += n;
    changed_.notify_all();
    if (changed_.wait_for(hold, std::chrono::seconds(60), [&] { return owed_ == 0; }))
        return true;
    pending_ = owed_ = 0;
    return false;
}

void Camera::freeRun(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    // The notification wakes the streaming thread so it sees the change at once.
    freeRun_ = on;
    changed_.notify_all();
}

int Camera::filtersMade() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return filtersMade_;
}

int Camera::setFormatCalls() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return setFormatCalls_;
}

Format Camera::currentFormat() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return current_;
}

std::vector<SentFrame> Camera::sent() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return sent_;
}

uint64_t Camera::sentCount() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return sentCount_;
}

LONG Camera::controlValue(bool cameraControlSet, LONG property) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto& controls = cameraControlSet ? cameraControl : procAmp;
    auto it = controls.find(property);
    // Answers -1 for a property the camera does not list.
    return it == controls.end() ? LONG(-1) : it->second.value;
}

// ---- the filter ------------------------------------------------------------

class Filter;

// The image or lens controls of the filter: the same three methods on two
// interfaces, so each is an object of its own that lives in the filter.
template <typename Interface, bool CameraControlSet>
class Controls final : public Interface
{
public:
    explicit Controls(Filter& filter) : filter_(filter) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* def,
                                       LONG* caps) override
    {
        return with(property, [&](Control& c) {
            *min = c.min;
            *max = c.max;
            *step = c.step;
            *def = c.def;
            *caps = c.caps;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Set(LONG property, LONG value, LONG flags) override
    {
        return with(property, [&](Control& c) {
            // failSet lets a test make any write fail; values outside min..max are refused, and
            // the stored value is left unchanged.
            if (c.failSet || value < c.min || value > c.max)
                return E_INVALIDARG;
            c.value = value;
            c.flags = flags;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Get(LONG property, LONG* value, LONG* flags) override
    {
        return with(property, [&](Control& c) {
            // failGet makes reads fail while the stored value itself is kept.
            if (c.failGet)
                return E_FAIL;
            *value = c.value;
            *flags = c.flags;
            return S_OK;
        });
    }

private:
    template <typename Action>
    HRESULT with(LONG property, Action action);
    Filter& filter_;
};

// The one output pin. It counts its references with its filter's.
class Pin final : public IPin, public IKsPropertySet, public IAMStreamConfig
{
public:
    explicit Pin(Filter& filter);
    // Drops the peer, input and allocator references when the filter that contains the pin is
    // destroyed.
    ~Pin() { disconnectLocked(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    // An output pin only starts connections; it never receives one.
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* dir) override
    {
        if (!dir)
            return E_POINTER;
        *dir = PINDIR_OUTPUT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override
    {
        if (!id)
            return E_POINTER;
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kPinName));
        std::memcpy(*id, kPinName, sizeof kPinName);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IKsPropertySet: the pin's category, which is how capture graph code
    // tells a capture pin from a preview pin.
    HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override
    {
        return E_PROP_SET_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size,
                                  DWORD* returned) override
    {
        if (!IsEqualGUID(set, AMPROPSETID_Pin))
            return E_PROP_SET_UNSUPPORTED;
        if (id != AMPROPERTY_PIN_CATEGORY)
            return E_PROP_ID_UNSUPPORTED;
        if (!data || size < sizeof(GUID))
            return E_UNEXPECTED;
        // The answer is always the capture category; this filter has no preview pin.
        std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
        if (returned)
            *returned = sizeof(GUID);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override
    {
        if (!IsEqualGUID(set, AMPROPSETID_Pin))
            return E_PROP_SET_UNSUPPORTED;
        if (id != AMPROPERTY_PIN_CATEGORY)
            return E_PROP_ID_UNSUPPORTED;
        if (support)
            *support = KSPROPERTY_SUPPORT_GET;
        return S_OK;
    }

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

    // For the filter, under its lock.
    bool connected() const { return peer_ != nullptr; }
    IMemAllocator* allocator() const { return allocator_.Get(); }
    IMemInputPin* input() const { return input_.Get(); }
    Format format() const { return format_; }

private:
    HRESULT decideAllocator(IPin* receiver);
    void disconnectLocked();
    const Camera& camera() const;

    Filter& filter_;
    ComPtr<IPin> peer_;
    ComPtr<IMemInputPin> input_;
    ComPtr<IMemAllocator> allocator_;
    // type_ and format_ describe the same format: the connected one, or the one SetFormat last
    // accepted, or else the camera's first format.
    MediaType type_;
    Format format_{};
};

// A source filter with one pin and optional control interfaces. Pause starts the streaming thread,
// Run lets it send, and Stop joins it.
class Filter final : public Counted<IBaseFilter>
{
public:
    Filter(std::shared_ptr<Camera> camera, const CLSID& clsid)
        : camera_(std::move(camera)), clsid_(clsid), pin_(*this), procAmp_(*this), cameraControl_(*this)
    {
        std::lock_guard<std::mutex> hold(camera_->lock_);
        // Counts every filter made, so a test can see how often the class was instantiated.
        ++camera_->filtersMade_;
    }
    // Stop joins the streaming thread before the members go, because the thread uses the pin and
    // the camera.
    ~Filter() { Stop(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IMediaFilter) ||
            IsEqualIID(iid, IID_IBaseFilter))
            return Answer(static_cast<IBaseFilter*>(this), out);
        // The control interfaces are offered only when the camera says it has them, so a test can
        // present a camera without either one.
        if (IsEqualIID(iid, IID_IAMVideoProcAmp) && camera_->hasProcAmp)
            return Answer(static_cast<IAMVideoProcAmp*>(&procAmp_), out);
        if (IsEqualIID(iid, IID_IAMCameraControl) && camera_->hasCameraControl)
            return Answer(static_cast<IAMCameraControl*>(&cameraControl_), out);
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = clsid_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Stop() override
    {
        ComPtr<IMemAllocator> allocator;
        {
            // The state changes under the filter lock and the thread is woken under the camera
            // lock. The join runs with neither lock held, because the thread takes both while it
            // sends.
            std::lock_guard<std::recursive_mutex> hold(lock);
            if (state_ == State_Stopped)
                return S_OK;
            state_ = State_Stopped;
            // The allocator is copied out so it can be decommitted after the filter lock is
            // released.
            allocator = pin_.allocator();
        }
        {
            std::lock_guard<std::mutex> hold(camera_->lock_);
            quit_ = true;
            streaming_ = false;
            camera_->changed_.notify_all();
        }
        // A thread waiting for a buffer wakes with a failure.
        if (allocator)
            allocator->Decommit();
        if (streamer_.joinable())
            streamer_.join();
        std::lock_guard<std::mutex> hold(camera_->lock_);
        // quit_ is cleared only after the join, so a later Pause starts a thread that waits
        // instead of leaving at once.
        quit_ = false;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Pause() override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        // From Stopped, the allocator is committed before the thread starts so that GetBuffer can
        // succeed.
        if (state_ == State_Stopped) {
            if (pin_.connected()) {
                HRESULT hr = pin_.allocator()->Commit();
                if (FAILED(hr))
                    return hr;
            }
            streamer_ = std::thread([this] { stream(); });
        }
        state_ = State_Paused;
        std::lock_guard<std::mutex> camera(camera_->lock_);
        // Paused means the thread exists but sends nothing; Run sets streaming_ again.
        streaming_ = false;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override
    {
        // The recursive mutex lets Run call Pause while it holds the filter lock.
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (state_ == State_Stopped) {
            HRESULT hr = Pause();
            if (FAILED(hr))
                return hr;
        }
        state_ = State_Running;
        std::lock_guard<std::mutex> camera(camera_->lock_);
        streaming_ = true;
        camera_->changed_.notify_all();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override
    {
        if (!state)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(lock);
        *state = state_;
        // A live source has nothing to cue while paused.
        return state_ == State_Paused ? VFW_S_CANT_CUE : S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        clock_ = clock;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override
    {
        if (!clock)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(lock);
        *clock = clock_.Get();
        if (*clock)
            (*clock)->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override
    {
        if (!pins)
            return E_POINTER;
        *pins = new PinEnumerator(&pin_);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override
    {
        if (!id || !pin)
            return E_POINTER;
        *pin = nullptr;
        if (wcscmp(id, kPinName) != 0)
            return VFW_E_NOT_FOUND;
        return Answer(static_cast<IPin*>(&pin_), reinterpret_cast<void**>(pin));
    }

    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override
    {
        if (!info)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(lock);
        // The name is cut to fit MAX_FILTER_NAME and always terminated.
        wcsncpy(info->achName, name_.c_str(), MAX_FILTER_NAME - 1);
        info->achName[MAX_FILTER_NAME - 1] = 0;
        info->pGraph = graph_;
        if (graph_)
            graph_->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        // The graph holds the filter; the filter does not hold the graph.
        graph_ = graph;
        name_ = name ? name : L"";
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    Camera& camera() { return *camera_; }
    IFilterGraph* graph() { return graph_; }
    FILTER_STATE state() { return state_; }

    // Guards the state, the graph and the pin's connection.
    std::recursive_mutex lock;

private:
    // The streaming thread: frames as the camera is asked for them, while
    // the graph runs.
    void stream()
    {
        // The thread waits until it is asked to quit, or until the graph runs with a frame owed or
        // free-running switched on. An owed frame is counted down before the send.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (;;) {
            bool owed = false;
            {
                std::unique_lock<std::mutex> hold(camera_->lock_);
                camera_->changed_.wait(hold, [&] {
                    return quit_ || (streaming_ && (camera_->pending_ > 0 || camera_->freeRun_));
                });
                if (quit_)
                    break;
                owed = camera_->pending_ > 0;
                if (owed)
                    --camera_->pending_;
            }
            // A failed send puts the owed frame back, so deliver keeps waiting for it instead of
            // counting it as done.
            if (!send(owed)) {
                std::lock_guard<std::mutex> hold(camera_->lock_);
                if (owed)
                    ++camera_->pending_;
            }
            if (!owed)
                Sleep(1); // free running: a camera's pace, roughly
        }
        CoUninitialize();
    }

    bool send(bool owed)
    {
        // Sends one frame. It takes the connection's allocator and input under the filter lock,
        // fills the buffer outside every lock so that Stop can decommit and join, then updates the
        // camera's counts.
        ComPtr<IMemAllocator> allocator;
        ComPtr<IMemInputPin> input;
        Format format;
        {
            std::lock_guard<std::recursive_mutex> hold(lock);
            if (!pin_.connected())
                return false;
            allocator = pin_.allocator();
            input = pin_.input();
            format = pin_.format();
        }
        ComPtr<IMediaSample> sample;
        // After Stop decommits the allocator, GetBuffer fails; the short sleep keeps a failing
        // loop from spinning.
        if (FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0))) {
            Sleep(1);
            return false;
        }
        SentFrame frame{};
        bool keep = false;
        {
            std::lock_guard<std::mutex> hold(camera_->lock_);
            // Frame numbers count sent frames plus those in flight, so overlapping sends get
            // distinct numbers; sentCount_ 5 with one frame in flight gives number 6.
            frame.number = camera_->sentCount_ + camera_->inFlight_++;
            keep = camera_->keepSent;
        }
        // Times are in 100 ns units: with firstTime 0 and timeStep 333333, frame 3 starts at
        // 999999, which is 0.0999999 s.
        REFERENCE_TIME start = camera_->firstTime + REFERENCE_TIME(frame.number) * camera_->timeStep;
        REFERENCE_TIME end = start + camera_->timeStep;
        frame.time = double(start) / 1e7;
        frame.format = format;

        size_t length = IsMjpg(format) ? Camera::MjpegBytes(frame.number) : size_t(ImageBytes(format));
        // shortBy trims uncompressed frames so a test can send one shorter than its format needs;
        // MJPEG lengths already vary.
        if (!IsMjpg(format))
            length -= std::min(length, camera_->shortBy);
        // The length is capped at the size of the sample's buffer.
        length = std::min(length, size_t(std::max<LONG>(sample->GetSize(), 0)));
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        for (size_t i = 0; i < length; ++i)
            data[i] = Camera::FrameByte(frame.number, i);
        if (keep)
            frame.bytes.assign(data, data + length);
        sample->SetActualDataLength(LONG(length));
        sample->SetTime(&start, &end);
        sample->SetSyncPoint(TRUE);
        input->Receive(sample.Get());
        // The sample is released before the counts change, which returns its buffer to the
        // allocator.
        sample.Reset();

        std::lock_guard<std::mutex> hold(camera_->lock_);
        --camera_->inFlight_;
        ++camera_->sentCount_;
        // Only an owed frame lowers owed_, which deliver waits to see reach zero.
        if (owed)
            --camera_->owed_;
        if (keep)
            camera_->sent_.push_back(std::move(frame));
        camera_->changed_.notify_all();
        return true;
    }

    std::shared_ptr<Camera> camera_;
    CLSID clsid_;
    Pin pin_;
    Controls<IAMVideoProcAmp, false> procAmp_;
    Controls<IAMCameraControl, true> cameraControl_;
    FILTER_STATE state_ = State_Stopped;
    IFilterGraph* graph_ = nullptr;
    std::wstring name_;
    ComPtr<IReferenceClock> clock_;
    std::thread streamer_;
    // Under the camera's lock, for the streaming thread's wait.
    bool quit_ = false;
    bool streaming_ = false;
};

template <typename Interface, bool CameraControlSet>
HRESULT Controls<Interface, CameraControlSet>::QueryInterface(REFIID iid, void** out)
{
    // The controls answer as the filter, so either control object reaches every interface the
    // filter offers.
    return filter_.QueryInterface(iid, out);
}

template <typename Interface, bool CameraControlSet>
ULONG Controls<Interface, CameraControlSet>::AddRef()
{
    return filter_.AddRef();
}

template <typename Interface, bool CameraControlSet>
ULONG Controls<Interface, CameraControlSet>::Release()
{
    return filter_.Release();
}

template <typename Interface, bool CameraControlSet>
template <typename Action>
HRESULT Controls<Interface, CameraControlSet>::with(LONG property, Action action)
{
    // Looks the property up in the camera's map under the camera's lock. A property the camera
    // does not list gives E_PROP_ID_UNSUPPORTED, and the action runs with the lock held.
    Camera& camera = filter_.camera();
    std::lock_guard<std::mutex> hold(camera.lock_);
    auto& controls = CameraControlSet ? camera.cameraControl : camera.procAmp;
    auto it = controls.find(property);
    if (it == controls.end())
        return E_PROP_ID_UNSUPPORTED;
    return action(it->second);
}

// ---- the pin ---------------------------------------------------------------

Pin::Pin(Filter& filter) : filter_(filter)
{
    // Before any connection the pin offers the camera's first format; with no formats listed,
    // type_ stays empty.
    const Camera& c = camera();
    if (!c.formats.empty()) {
        type_ = TypeOf(c.formats.front());
        format_ = c.formats.front();
    }
}

const Camera& Pin::camera() const
{
    return filter_.camera();
}

HRESULT Pin::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin))
        return Answer(static_cast<IPin*>(this), out);
    if (IsEqualIID(iid, IID_IKsPropertySet))
        return Answer(static_cast<IKsPropertySet*>(this), out);
    if (IsEqualIID(iid, IID_IAMStreamConfig))
        return Answer(static_cast<IAMStreamConfig*>(this), out);
    return E_NOINTERFACE;
}

ULONG Pin::AddRef()
{
    return filter_.AddRef();
}

ULONG Pin::Release()
{
    return filter_.Release();
}

HRESULT Pin::Connect(IPin* receiver, const AM_MEDIA_TYPE* mt)
{
    if (!receiver)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(filter_.lock);
    if (peer_)
        return VFW_E_ALREADY_CONNECTED;
    if (filter_.state() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // A complete type is taken as asked (the graph's reconnection after
    // SetFormat); otherwise the pin offers its current format.
    MediaType offered = type_;
    Format format = format_;
    if (mt && !IsEqualGUID(mt->formattype, GUID_NULL)) {
        // A type is taken only if a listed format has its shape and its header parses.
        if (QueryAccept(mt) != S_OK || !FormatOf(*mt, format))
            return VFW_E_TYPE_NOT_ACCEPTED;
        offered = MediaType(*mt);
    }
    if (FAILED(receiver->ReceiveConnection(this, &offered.get())))
        return VFW_E_NO_ACCEPTABLE_TYPES;
    // peer_ is set before the allocator is chosen, so disconnectLocked clears everything on
    // failure.
    peer_ = receiver;
    HRESULT hr = decideAllocator(receiver);
    if (FAILED(hr)) {
        receiver->Disconnect();
        disconnectLocked();
        return hr;
    }
    type_ = offered;
    format_ = format;
    Camera& c = filter_.camera();
    std::lock_guard<std::mutex> camera(c.lock_);
    // The camera's current format follows each connection, so a test can read what was agreed.
    c.current_ = format;
    return S_OK;
}

HRESULT Pin::decideAllocator(IPin* receiver)
{
    // Asks for three buffers sized for the largest listed format, so a later SetFormat to a bigger
    // format still fits. It uses the peer's allocator or else a new memory allocator, and fails if
    // the granted buffers are smaller.
    HRESULT hr = receiver->QueryInterface(IID_PPV_ARGS(&input_));
    if (FAILED(hr))
        return hr;
    uint64_t largest = 0;
    for (const Format& f : camera().formats)
        largest = std::max(largest, ImageBytes(f));
    ComPtr<IMemAllocator> allocator;
    if (FAILED(input_->GetAllocator(&allocator))) {
        hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&allocator));
        if (FAILED(hr))
            return hr;
    }
    // The fields are cBuffers, cbBuffer, cbAlign and cbPrefix: three buffers, alignment 1 and no
    // prefix.
    ALLOCATOR_PROPERTIES wanted = {3, LONG(largest), 1, 0}, actual = {};
    hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cbBuffer < wanted.cbBuffer)
        return VFW_E_SIZENOTSET;
    // FALSE tells the receiver the samples are not read-only.
    hr = input_->NotifyAllocator(allocator.Get(), FALSE);
    if (FAILED(hr))
        return hr;
    allocator_ = allocator;
    return S_OK;
}

void Pin::disconnectLocked()
{
    // The caller holds the filter lock, or the filter is being destroyed.
    peer_.Reset();
    input_.Reset();
    allocator_.Reset();
}

HRESULT Pin::Disconnect()
{
    std::lock_guard<std::recursive_mutex> hold(filter_.lock);
    if (filter_.state() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // Disconnecting an unconnected pin is not an error; it answers S_FALSE, as IPin defines.
    if (!peer_)
        return S_FALSE;
    disconnectLocked();
    return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(filter_.lock);
    *pin = peer_.Get();
    if (!*pin)
        return VFW_E_NOT_CONNECTED;
    (*pin)->AddRef();
    return S_OK;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(filter_.lock);
    if (!peer_) {
        // The caller's struct is zeroed, so freeing it after this failure frees nothing.
        std::memset(mt, 0, sizeof *mt);
        return VFW_E_NOT_CONNECTED;
    }
    CopyType(*mt, type_.get());
    return S_OK;
}

HRESULT Pin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    // The filter pointer comes with a reference that the caller releases.
    info->pFilter = &filter_;
    filter_.AddRef();
    info->dir = PINDIR_OUTPUT;
    wcsncpy(info->achName, kPinName, MAX_PIN_NAME);
    return S_OK;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* mt)
{
    Format asked{};
    // Anything that is not video, or whose header cannot be read, is refused with S_FALSE rather
    // than an error.
    if (!mt || !IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !FormatOf(*mt, asked))
        return S_FALSE;
    for (const Format& f : camera().formats)
        if (SameShape(f, asked))
            return S_OK;
    return S_FALSE;
}

HRESULT Pin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    std::vector<MediaType> all;
    for (const Format& f : camera().formats)
        all.push_back(TypeOf(f));
    *types = new TypeEnumerator(std::move(all));
    return S_OK;
}

// A capture pin takes a new format only while the graph is stopped; when it
// is connected it reconnects with the new type, as capture drivers do.
HRESULT Pin::SetFormat(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    Camera& c = filter_.camera();
    {
        std::lock_guard<std::mutex> hold(c.lock_);
        // The call is counted even when it then fails, so a test sees every attempt.
        ++c.setFormatCalls_;
        // failSetFormat lets a test make every SetFormat fail before any other check.
        if (c.failSetFormat)
            return E_FAIL;
    }
    Format format{};
    if (QueryAccept(mt) != S_OK || !FormatOf(*mt, format))
        return VFW_E_INVALIDMEDIATYPE;
    ComPtr<IPin> peer;
    ComPtr<IFilterGraph> graph;
    {
        std::lock_guard<std::recursive_mutex> hold(filter_.lock);
        if (filter_.state() != State_Stopped)
            return VFW_E_NOT_STOPPED;
        type_ = MediaType(*mt);
        format_ = format;
        peer = peer_;
        graph = filter_.graph();
    }
    {
        std::lock_guard<std::mutex> hold(c.lock_);
        c.current_ = format;
    }
    // When the pin is unconnected or outside a graph, the new format waits for the next Connect.
    if (!peer || !graph)
        return S_OK;
    // Both ends are disconnected through the graph, then reconnected with the full type, which
    // Connect takes as asked.
    graph->Disconnect(peer.Get());
    graph->Disconnect(this);
    return graph->ConnectDirect(this, peer.Get(), mt);
}

HRESULT Pin::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(filter_.lock);
    *mt = NewType(type_.get());
    return S_OK;
}

HRESULT Pin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    // A test sets failCapsCount to make the count fail.
    if (camera().failCapsCount)
        return E_FAIL;
    *count = int(camera().formats.size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT Pin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps)
{
    if (!mt || !caps)
        return E_POINTER;
    const Camera& c = camera();
    // An index past the list answers S_FALSE, not an error.
    if (index < 0 || size_t(index) >= c.formats.size())
        return S_FALSE;
    // Indices listed in failingCaps fail with E_FAIL while the other indices still answer.
    if (c.failingCaps.count(index))
        return E_FAIL;
    const Format& f = c.formats[size_t(index)];
    MediaType type = TypeOf(f);
    *mt = NewType(type.get());
    VIDEO_STREAM_CONFIG_CAPS scc{};
    scc.guid = type.get().formattype;
    // Each format has one fixed size, so the input, minimum and maximum sizes are all the same.
    scc.InputSize = scc.MinOutputSize = scc.MaxOutputSize = SIZE{f.width, f.height};
    scc.MinFrameInterval = f.minFrameInterval;
    scc.MaxFrameInterval = f.maxFrameInterval;
    std::memcpy(caps, &scc, sizeof scc);
    return S_OK;
}

// ---- the class and its registration ---------------------------------------

namespace {

// Makes a new filter for its camera on each CreateInstance; every filter of one class shares the
// same Camera.
class ClassFactory final : public Counted<IClassFactory>
{
public:
    ClassFactory(std::shared_ptr<Camera> camera, const CLSID& clsid) : camera_(std::move(camera)), clsid_(clsid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory))
            return Answer(static_cast<IClassFactory*>(this), out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* filter = new Filter(camera_, clsid_);
        HRESULT hr = filter->QueryInterface(iid, out);
        // The filter's creation reference is dropped after QueryInterface, so a failed query
        // deletes the filter.
        filter->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    std::shared_ptr<Camera> camera_;
    CLSID clsid_;
};

// The category as the system device enumerator reads it.
const wchar_t kCategoryInstances[] = L"CLSID\\{860BB310-5D01-11d0-BD3B-00A0C911CE86}\\Instance";

// Entries that a run which did not end cleanly left in the category.
void ClearStaleCameras()
{
    HKEY instances = nullptr;
    // Without the category key there is nothing to clear.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kCategoryInstances, 0, KEY_READ | KEY_WRITE, &instances) != ERROR_SUCCESS)
        return;
    // Names are collected first and deleted afterwards, because deleting while enumerating by
    // index would skip keys.
    std::vector<std::wstring> stale;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(instances, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // Any key with the prefix is removed, whichever process made it; the category lock keeps
        // the live entries of other programs out of reach.
        if (wcsncmp(name, kInstancePrefix, wcslen(kInstancePrefix)) == 0)
            stale.push_back(name);
    }
    for (const std::wstring& key : stale)
        RegDeleteTreeW(instances, key.c_str());
    RegCloseKey(instances);
}

HANDLE TakeCategory(std::string& failure)
{
    // Holds the category for this process until GiveCategory: it waits for the named mutex, then
    // clears leftovers. An abandoned mutex means its holder ended without releasing it; the wait
    // still grants ownership, and that is when stale entries are most likely.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kCategoryLock);
    if (!mutex) {
        failure = "CreateMutex failed";
        return nullptr;
    }
    // Another test program's cameras are listed for as long as its test
    // runs; the guard only catches a holder that hangs.
    const DWORD waited = WaitForSingleObject(mutex, 10 * 60 * 1000);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        failure = "the fake camera category stayed taken";
        CloseHandle(mutex);
        return nullptr;
    }
    ClearStaleCameras();
    return mutex;
}

void GiveCategory(HANDLE mutex)
{
    // Accepts the null that a failed TakeCategory returns.
    if (!mutex)
        return;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

} // namespace

Registration::Registration(std::vector<std::shared_ptr<Camera>> cameras)
{
    // Each camera gets a fresh class id, a class factory registered for this process, and a
    // category entry named by prefix, process id and index; the third camera of process 1234 ends
    // in 00001234-02. Any failure records failure_ and leaves ok_ false, and the destructor undoes
    // the entries already made.
    mutex_ = TakeCategory(failure_);
    if (!mutex_)
        return;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper));
    if (FAILED(hr)) {
        failure_ = "CoCreateInstance(CLSID_FilterMapper2) failed";
        return;
    }
    for (size_t i = 0; i < cameras.size(); ++i) {
        Entry entry;
        CoCreateGuid(&entry.clsid);
        wchar_t instance[64];
        swprintf(instance, 64, L"%ls%08lu-%02u", kInstancePrefix, GetCurrentProcessId(), unsigned(i));
        entry.instance = instance;
        auto* factory = new ClassFactory(cameras[i], entry.clsid);
        hr = CoRegisterClassObject(entry.clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &entry.cookie);
        // The class object keeps its own reference while it is registered, so the factory's
        // creation reference is dropped.
        factory->Release();
        if (FAILED(hr)) {
            failure_ = "CoRegisterClassObject failed";
            return;
        }
        REGFILTER2 filter{};
        filter.dwVersion = 1;
        // MERIT_DO_NOT_USE keeps graph building from picking this filter on its own.
        filter.dwMerit = MERIT_DO_NOT_USE;
        hr = mapper->RegisterFilter(entry.clsid, cameras[i]->friendlyName.c_str(), nullptr,
                                    &CLSID_VideoInputDeviceCategory, entry.instance.c_str(), &filter);
        // The entry is kept even when RegisterFilter fails, so the destructor still revokes its
        // class object.
        entries_.push_back(entry);
        if (FAILED(hr)) {
            failure_ = "IFilterMapper2::RegisterFilter failed";
            return;
        }
    }
    ok_ = true;
}

Registration::~Registration()
{
    // Undoes each entry, clears any leftover keys, then releases the category so the next holder
    // finds it empty.
    ComPtr<IFilterMapper2> mapper;
    CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper));
    for (const Entry& entry : entries_) {
        if (mapper)
            mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, entry.instance.c_str(), entry.clsid);
        if (entry.cookie)
            CoRevokeClassObject(entry.cookie);
    }
    ClearStaleCameras();
    GiveCategory(mutex_);
}

NoCameras::NoCameras()
{
    // Holds the category, cleared of leftovers, so no fake camera is listed while the object
    // lives; a failure to take the category is ignored.
    std::string failure;
    mutex_ = TakeCategory(failure);
}

NoCameras::~NoCameras()
{
    GiveCategory(mutex_);
}

} // namespace fakecamera
