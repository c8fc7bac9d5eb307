#include "EyeLinkTask.h"

#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

#include "EyeLinkSession.h"
#include "Truncation.h"
#include "daq_error.h"

namespace {

// The sample field that a channel type selects, for one eye; null for a
// type that names none (the channel keeps its value).
const float* Field(const FSAMPLE& s, int type, int eye)
{
    switch (type) {
    case 2: return &s.px[eye];
    case 3: return &s.hx[eye];
    case 4: return &s.gx[eye];
    case 5: return &s.py[eye];
    case 6: return &s.hy[eye];
    case 7: return &s.gy[eye];
    case 8: return &s.pa[eye];
    default: return nullptr;
    }
}

void ELCALLTYPE SilentTitleHook(int16_t, char*) {}

// The library's hook table with its seventeenth entry silenced. The library
// may keep the address it is given, so the copy lives as long as the
// plug-in.
void InstallHooks()
{
    static HOOKFCNS hooks;
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    if (HOOKFCNS* current = get_all_hook_functions())
        hooks = *current;
    hooks.image_title_hook = &SilentTitleHook;
    setup_graphic_hook_functions(&hooks);
}

// A script's number as an int: NaN and numbers beyond int give INT32_MIN,
// which no setting uses.
int32_t Whole(const Property& value, size_t index)
{
    if (index >= value.numbers.size())
        throw std::out_of_range("AcqEyeLink::ScreenSize needs a width and a height.");
    return acqcore_numbers::truncate_to_int32(value.numbers[index]);
}

// The last pixel of a screen side, without overflow for the odd width.
long LastPixel(int32_t size)
{
    return size == std::numeric_limits<int32_t>::min() ? size : static_cast<long>(size) - 1;
}

} // namespace

EyeLinkTask::EyeLinkTask(TrackerDevice& device, uint64_t number) : TrackerTask(device, number)
{
    EyeLinkSession::Instance().join();
    set("ScreenSize", Property(CStringEx("ScreenSize"), std::vector<double>{1024, 768}, 1, 2));
    set("Filter", Property(CStringEx("Filter"), 0.0));
    set("PupilSize", Property(CStringEx("PupilSize"), 2.0));
    InstallHooks();
}

EyeLinkTask::~EyeLinkTask()
{
    stop();
    // The connection is the process's: it closes with the last task.
    if (EyeLinkSession::Instance().leave())
        detach_from_server();
}

bool EyeLinkTask::logging() const
{
    return eyelink_is_connected() == 1;
}

bool EyeLinkTask::reattach_due()
{
    return updated("IP_address") && updated("Source");
}

void EyeLinkTask::set_source(const Property& value)
{
    // Eye 2 stands for the eye the tracker records.
    set_eye_source(value, 2);
}

void EyeLinkTask::attach_to_server()
{
    if (eyelink_is_connected() == 1)
        return;
    std::string address = get("IP_address", true).text();
    if (set_eyelink_address(&address[0]) != 0)
        throw daq_error("AcqEyeLink::Failed to set the IP address!!!");
    if (open_eyelink_connection(0) != 0)
        throw daq_error("AcqEyeLink::Cannot connect to the EyeLink server!!!");
    send_settings();
    PacketCount = 0;
    EyeLinkSession::Instance().restart();
    if (start_recording(0, 0, 1, 0) != 0)
        throw daq_error("AcqEyeLink::Cannot start recording!!!");
    // Binocular recordings follow the left eye; a value that names no eye
    // must never index a sample either.
    int16_t eye = eyelink_eye_available();
    eyeAvailable = eye == RIGHT_EYE ? RIGHT_EYE : LEFT_EYE;
}

void EyeLinkTask::send_settings()
{
    Property screen = get("ScreenSize", true);
    int32_t width = Whole(screen, 0);
    int32_t height = Whole(screen, 1);
    int32_t filter = acqcore_numbers::truncate_to_int32(get("Filter", true).scalar());
    int32_t pupil = acqcore_numbers::truncate_to_int32(get("PupilSize", true).scalar());

    eyecmd_printf("screen_pixel_coords = %ld %ld %ld %ld", 0L, 0L, LastPixel(width), LastPixel(height));
    static const char* const filters[] = {"heuristic_filter = OFF", "heuristic_filter = ON", "heuristic_filter = 2"};
    if (filter >= 0 && filter <= 2)
        eyecmd_printf("%s", filters[filter]);
    eyecmd_printf("pupil_size_diameter = %s", pupil == 1 ? "NO" : "YES");
    eyecmd_printf("link_sample_data  = LEFT,RIGHT,GAZE,GAZERES,HREF,PUPIL,AREA");
}

void EyeLinkTask::detach_from_server()
{
    stop_recording();
    close_eyelink_connection();
}

void EyeLinkTask::poll_latest()
{
    FSAMPLE sample;
    if (!EyeLinkSession::Instance().newest(seenSample, sample))
        return;
    ++PacketCount;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Only 0 and 1 may index a sample.
        int eye = eye_of(i) == 2 ? eyeAvailable : eye_of(i) == RIGHT_EYE ? RIGHT_EYE : LEFT_EYE;
        if (const float* field = Field(sample, ids[i], eye))
            store_latest(i, *field);
    }
}
