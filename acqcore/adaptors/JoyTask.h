#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "JoyDevice.h"
#include "PointingTask.h"
#include "SocketReceiver.h"

// Samples a device of the "joystick" adaptor: two words per sample, x and
// y (signed 32-bit each) in word 0, the button mask and the clock's
// milliseconds at the reading in word 1. A DirectInput controller is
// polled by the grab; a network joystick's receive thread keeps the latest
// reading, from the moment its "Port" (and, on TCP, "IP_address") is set
// until the task goes.
class ACQCORE_API JoyTask final : public PointingTask
{
public:
    JoyTask(JoyDevice& device, uint64_t number);
    ~JoyTask() override;

    void set(const CStringEx& name, Property value) override;
    Property get(const CStringEx& name, bool clear) override;
    void start() override;

    enum Mode : uint32_t { DirectInput = 0, Udp = 1, Tcp = 2 };

    // Takes one network text ("x,y,button0,button1,...") into the reading,
    // unless the lock is held; fields that are not numbers are skipped.
    void apply_text(const std::string& text);

protected:
    // Opens the socket and starts receiving; nothing in DirectInput mode or
    // while connected. Throws daq_error, leaving no socket behind.
    void attach();
    // Ends the receive thread, which closes its socket.
    void detach();

private:
    struct ReleaseDevice
    {
        void operator()(IDirectInputDevice8W* device) const;
    };

    void open_input_device();
    void read_device(uint32_t now) override;
    size_t read_sample(double* out, size_t outSize) override;
    void set_device_property(const CStringEx& name, Property& value) override;
    void read_joystick();
    bool reattach_due();
    uintptr_t open_udp();
    uintptr_t open_tcp();
    void receive_loop();

    JoyDevice& device;
    const Mode mode;
    std::unique_ptr<IDirectInputDevice8W, ReleaseDevice> input;
    uint64_t buttons = 2;
    std::atomic<uint64_t> PacketCount{0};
    SocketReceiver receiver_;
};
