#include "MouseTask.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Truncation.h"

MouseTask::MouseTask(MouseDevice& record, uint64_t number)
    : PointingTask(number, record.MinSampleRate, record.MaxSampleRate), device(record)
{
    if (device.touchscreen) {
        set_words(1);
        Setable::set("NumInput", Property("NumInput", 1.0));
    } else {
        set_words(2);
        sample.assign(2, 0);
        Setable::set("NumInput", Property("NumInput", 2.0));
    }
}

MouseTask::~MouseTask()
{
    stop();
}

void MouseTask::set_extbuf(double* slots, size_t count)
{
    std::lock_guard<CriticalSection> guard(lock);
    AITask::set_extbuf(slots, count);
}

void MouseTask::read_device(uint32_t now)
{
    if (device.touchscreen)
        read_touch();
    else
        read_mouse(now);
}

void MouseTask::read_mouse(uint32_t now)
{
    POINT cursor;
    if (GetCursorPos(&cursor))
        sample[0] = static_cast<uint32_t>(cursor.x) | static_cast<uint64_t>(static_cast<uint32_t>(cursor.y)) << 32;
    uint32_t mask = 0;
    if (GetAsyncKeyState(VK_LBUTTON) < 0)
        mask |= 1;
    if (GetAsyncKeyState(VK_RBUTTON) < 0)
        mask |= 2;
    for (size_t i = 0; i < keyCodes.size(); ++i) {
        if (GetAsyncKeyState(keyCodes[i]) & 0x8000)
            mask |= 1u << (2 + i);
    }
    sample[1] = mask | static_cast<uint64_t>(now) << 32;
}

void MouseTask::read_touch()
{
    // A slot is one 8-byte word (x, y) that the window procedure stores while
    // the clock reads. A plain copy is two 4-byte loads on 32-bit Windows and
    // can pair a new x with an old y, so each slot is one atomic load. Slots
    // beyond the lent ones hold no touch.
    for (size_t i = 0; i < sample.size(); ++i) {
        if (extbuf && i < extbufSize)
            sample[i] = __atomic_load_n(reinterpret_cast<const uint64_t*>(extbuf + i), __ATOMIC_ACQUIRE);
        else
            sample[i] = FreeSlot;
    }
}

size_t MouseTask::read_sample(double* out, size_t outSize)
{
    if (device.touchscreen) {
        if (!extbuf)
            return 0;
        read_touch();
        return copy_words(out, std::min(outSize, sample.size()));
    }
    // Both words or none: half a sample would be misread.
    if (outSize < 2)
        return 0;
    read_mouse(0);
    return copy_words(out, 2);
}

void MouseTask::set_device_property(const CStringEx& name, Property& value)
{
    if (name == "KeyCode" && !device.touchscreen) {
        keyCodes.clear();
        for (double code : value.numbers) {
            if (keyCodes.size() == MaxKeyCodes)
                break;
            keyCodes.push_back(acqcore_numbers::truncate_to_int32(code));
        }
        Setable::set("NumInput", Property("NumInput", static_cast<double>(keyCodes.size() + 2)));
    } else if (name == "NumInput" && device.touchscreen) {
        size_t count = touch_slot_count(value);
        set_words(count);
        value = Property(name, static_cast<double>(count));
    }
}

size_t MouseTask::touch_slot_count(const Property& value) const
{
    const double wanted = value.scalar();
    size_t count = 0;
    // NaN, negatives and fractions below 1 ask for no slot.
    if (wanted >= 1)
        count = static_cast<size_t>(std::min<double>(std::trunc(wanted), static_cast<double>(extbuf ? extbufSize : 0)));
    return std::max<size_t>(count, 1);
}
