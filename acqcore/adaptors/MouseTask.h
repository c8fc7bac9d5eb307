#pragma once

#include <cstdint>
#include <vector>

#include "MouseDevice.h"
#include "PointingTask.h"

// Samples device "0" of the "mouse" adaptor (cursor, buttons, chosen keys)
// or device "1" (the touch slots the gateway lends as the external buffer).
//
// Device "0": two words per sample, x and y (signed 32-bit each) in word 0,
// the button mask and the clock's milliseconds at the reading in word 1.
// Mask bit 0 is the left button, bit 1 the right, bit 2 + i key i of
// "KeyCode". Device "1": one word per sampled slot, as the slot stands; each
// slot is read with one atomic 8-byte load, so the lender keeps the slots
// 8-byte aligned and writes each with one 8-byte store.
class ACQCORE_API MouseTask final : public PointingTask
{
public:
    MouseTask(MouseDevice& device, uint64_t number);
    ~MouseTask() override;

    // The touch slots are read by the clock: they change under the lock.
    void set_extbuf(double* slots, size_t count) override;

    static constexpr size_t MaxKeyCodes = 30;

private:
    void read_device(uint32_t now) override;
    size_t read_sample(double* out, size_t outSize) override;
    void set_device_property(const CStringEx& name, Property& value) override;

    void read_mouse(uint32_t now);
    void read_touch();
    // Slots sampled for a "NumInput" value: 1 up to the lent slot count.
    size_t touch_slot_count(const Property& value) const;

    MouseDevice& device;
    std::vector<int32_t> keyCodes;
};
