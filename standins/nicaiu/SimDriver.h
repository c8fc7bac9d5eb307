#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NIDAQmx.h"
#include "SimBoards.h"

// One timed output generation as the outputs see it: the buffer played from
// t0 at the rate, repeated, holding its last value once a finite one ends.
struct SimGeneration
{
    int64_t t0 = 0;
    double rate = 0;
    std::vector<double> data; // interleaved by scan
    size_t nchan = 1;
    uint64_t length = 0; // samples per channel in the buffer
    uint64_t total = 0;  // samples per channel to generate; 0 continuous
};

// One step of an output's level over time: a fixed value, or a generation.
struct SimLevel
{
    int64_t t = 0;
    double value = 0;
    size_t pos = 0; // the output's place in the generation's scans
    std::shared_ptr<const SimGeneration> generation;
};

struct SimChannel
{
    std::string physical;
    int index = -1; // in the device's list of that kind
    double min = 0;
    double max = 0;
    bool output = false;
};

struct SimTask
{
    enum class State { Idle, Committed, Running, Done };

    uint64_t id = 0;
    std::string name;
    const SimDevice* device = nullptr;
    std::vector<SimChannel> ai;
    std::vector<SimChannel> ao;
    std::vector<SimChannel> lines; // digital, in the order created
    bool timed = false;
    double rate = 0;
    int32 sampleMode = DAQmx_Val_ContSamps;
    uint64_t sampsPerChan = 0;
    State state = State::Idle;
    int64_t t0 = 0;
    bool cleared = false;

    uint32_t everyN = 0;
    DAQmxEveryNSamplesEventCallbackPtr everyNCallback = nullptr;
    void* everyNData = nullptr;
    uint64_t nextEvent = 0;
    uint32_t inputBuffer = 0;
    uint64_t readPos = 0;
    uint64_t onDemandIndex = 0;

    std::vector<double> output;
    uint32_t outputBuffer = 0;
    DAQmxDoneEventCallbackPtr doneCallback = nullptr;
    void* doneData = nullptr;
    bool doneFired = false;
    uint64_t generatedAtStop = 0;

    int inCallback = 0;

    TaskHandle handle() const { return reinterpret_cast<TaskHandle>(static_cast<uintptr_t>(id)); }
};

// The simulated driver: devices from the sidecar, tasks in a table of
// handles, a clock (real time, or advanced by the test), and one thread that
// calls the tasks' every-N-samples and done callbacks. The driver's lock is
// never held while a callback runs, so a callback may call back into the
// driver; StopTask and ClearTask called from elsewhere wait until a running
// callback of that task has returned.
class SimDriver
{
public:
    static SimDriver& Instance();

    // Every exported call starts here: logs it and returns an injected
    // failure's code (0 when none), whose text becomes the extended error.
    int32 enter(const char* function, TaskHandle task, const std::string& arguments);
    int32 fail(int32 code, const std::string& text);
    const SimConfig& config();
    const SimDevice* device(const char* name);
    int32 deviceError();

    int32 createTask(const char* name, TaskHandle* out);
    int32 clearTask(TaskHandle task);
    int32 startTask(TaskHandle task);
    int32 stopTask(TaskHandle task);
    int32 taskControl(TaskHandle task, int32 action);
    int32 createAIVoltageChan(TaskHandle task, const char* physical, int32 termCfg, double min, double max, int32 units);
    int32 createAOVoltageChan(TaskHandle task, const char* physical, double min, double max, int32 units);
    int32 createLineChan(TaskHandle task, const char* line, bool output);
    int32 channelProperty(TaskHandle task, const char* channel, bool output, bool resolution, double* data);
    int32 cfgSampClkTiming(TaskHandle task, double rate, int32 sampleMode, uint64_t sampsPerChan);
    int32 cfgInputBuffer(TaskHandle task, uint32_t samples);
    int32 cfgOutputBuffer(TaskHandle task, uint32_t samples);
    int32 registerEveryN(TaskHandle task, uint32_t n, DAQmxEveryNSamplesEventCallbackPtr callback, void* data);
    int32 registerDone(TaskHandle task, DAQmxDoneEventCallbackPtr callback, void* data);
    int32 setTiming(TaskHandle task, int32 timingType, double rate, bool setRate);
    int32 setSampleQuantity(TaskHandle task, int32 mode, uint64_t samples, bool setMode);
    int32 totalGenerated(TaskHandle task, uint64_t* data);
    int32 readAnalog(TaskHandle task, int32 samples, double timeout, bool32 fillMode, double* array, uint32_t size,
                     int32* read);
    int32 writeAnalog(TaskHandle task, int32 samples, bool32 autoStart, bool32 layout, const double* data,
                      int32* written);
    int32 readLines(TaskHandle task, int32 samples, uInt8* array, uint32_t size, int32* read, int32* bytesPerSample);
    int32 writeLines(TaskHandle task, int32 samples, bool32 autoStart, const uInt8* data, int32* written);
    std::string lastError() const;

    // Test hooks.
    void advance(uint64_t microseconds);
    uint64_t nowMicroseconds();
    void setManualClock(bool on);
    void injectFault(const char* function, int32 code, const char* text);
    void setInput(const char* line, int value);
    int output(const char* line);
    double outputLevel(const char* channel);
    std::string log();
    uint32_t logCount(const char* function);
    void clearLog();
    uint32_t taskCount();
    uint32_t callbackSeconds(double* out, uint32_t size);

private:
    SimDriver();

    using Lock = std::unique_lock<std::mutex>;
    std::shared_ptr<SimTask> find(TaskHandle task);
    int32 invalidTask();
    int64_t now();
    int64_t realNanoseconds() const;
    void loadConfig();
    void startLocked(SimTask& t);
    void stopLocked(SimTask& t);
    void waitForCallback(Lock& lock, SimTask& t);
    uint64_t acquired(const SimTask& t, int64_t at) const;
    uint64_t generated(const SimTask& t, int64_t at) const;
    double inputValue(const SimTask& t, size_t channel, uint64_t index, int64_t at);
    double level(const std::string& output, int64_t at) const;
    int lineState(const SimDevice& device, const std::string& line);
    void ensureDispatcher();
    void stopDispatcherIfIdle(Lock& lock);
    void dispatch();
    bool fireNextEvent(Lock& lock, int64_t target);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool loaded_ = false;
    SimConfig config_;
    std::map<uint64_t, std::shared_ptr<SimTask>> tasks_;
    uint64_t nextId_ = 0x1000;
    std::map<std::string, std::vector<SimLevel>> levels_;
    std::map<std::string, int> inputs_;
    std::map<std::string, int> outputs_;
    std::map<std::string, std::deque<std::pair<int32, std::string>>> faults_;
    std::vector<std::string> log_;
    std::deque<double> callbackSeconds_;

    LARGE_INTEGER frequency_{};
    LARGE_INTEGER epoch_{};
    bool manual_ = false;
    int64_t target_ = 0;  // manual clock: where the test has moved it
    int64_t visible_ = 0; // manual clock: what the driver shows now
    int64_t reached_ = 0; // manual clock: how far the callbacks are delivered

    std::thread dispatcher_;
    std::thread::id dispatcherId_;
    bool quit_ = false;
};
