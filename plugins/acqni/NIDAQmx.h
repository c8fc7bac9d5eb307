/*
 * Declares the NI-DAQmx types, callback signatures, constants and C functions that the acqni
 * adaptor and tasks call. Each function returns an int32 status, and most callers pass it to
 * NIException::DAQmxErrChk, which turns a nonzero status into a daq_error. A task's life runs:
 * create it, add channels, set timing and buffers, commit or start it, then read or write, and
 * finally clear it. The done and every-N-samples callbacks receive the task object through
 * callbackData.
 */
#pragma once

// The part of the NI-DAQmx C interface (nicaiu) that acqni calls, declared
// as National Instruments publishes it, so that the vendor's own header can
// take this one's place unchanged.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef __CFUNC
// Defined only when nothing has defined it first, so an earlier definition wins; the convention
// must be the one the library's exports use.
#define __CFUNC __stdcall
#endif
#ifndef CVICALLBACK
// The convention that OnEveryN and OnDone are declared with, so the driver can call them through
// these pointer types.
#define CVICALLBACK __cdecl
#endif

typedef signed char int8;
typedef unsigned char uInt8;
typedef signed short int16;
typedef unsigned short uInt16;
// long is 32 bits on Windows, the platform these tasks build for (they include windows.h), so
// int32 and uInt32 are four bytes there.
typedef signed long int32;
typedef unsigned long uInt32;
typedef float float32;
typedef double float64;
typedef int64_t int64;
typedef uint64_t uInt64;
typedef uInt32 bool32;
// Opaque to the caller; NIException::clearTask treats null as "no task" and resets the handle to
// null after clearing.
typedef void* TaskHandle;

// NI_AITask registers OnEveryN with its own this as callbackData and casts it back; OnEveryN
// ignores the event type and count and always returns 0.
typedef int32(CVICALLBACK* DAQmxEveryNSamplesEventCallbackPtr)(TaskHandle taskHandle, int32 everyNsamplesEventType,
                                                                 uInt32 nSamples, void* callbackData);
// NI_AOTask::OnDone ignores the status and only tries the task's lock, leaving doneWaiting for the
// caller's next call when the lock is taken.
typedef int32(CVICALLBACK* DAQmxDoneEventCallbackPtr)(TaskHandle taskHandle, int32 status, void* callbackData);

#define DAQmx_Val_Cfg_Default -1
#define DAQmx_Val_Volts 10348
// NI_AITask::adjust_property maps InputType "SingleEnded" to RSE, "NonReferencedSingleEnded" to
// NRSE and any other text to Diff, which is also the default.
#define DAQmx_Val_RSE 10083
#define DAQmx_Val_NRSE 10078
#define DAQmx_Val_Diff 10106
#define DAQmx_Val_Rising 10280
// NI_AOTask::load_waveform uses finite mode when RepeatOutput is finite, with (trunc(repeat)+1)
// passes: repeat 2 with a 500-scan pass asks for 1500 samples per channel.
#define DAQmx_Val_FiniteSamps 10178
#define DAQmx_Val_ContSamps 10123
#define DAQmx_Val_Acquired_Into_Buffer 1
#define DAQmx_Val_GroupByChannel 0
// Every read and write here uses this layout, one value per channel per scan, channel after
// channel; takePass builds its scans in that order.
#define DAQmx_Val_GroupByScanNumber 1
#define DAQmx_Val_Task_Start 0
#define DAQmx_Val_Task_Stop 1
#define DAQmx_Val_Task_Verify 2
// Commit readies a task so a later Start begins at once; Unreserve is used when a stop code has
// bit 4 set or a new ManualTriggerNextWF choice replaces the loaded pass.
#define DAQmx_Val_Task_Commit 3
#define DAQmx_Val_Task_Reserve 4
#define DAQmx_Val_Task_Unreserve 5
#define DAQmx_Val_Task_Abort 6
// Set when the AO timed task is built, so the driver replays its buffer instead of waiting for new
// writes.
#define DAQmx_Val_AllowRegen 10097
#define DAQmx_Val_DoNotAllowRegen 10158
#define DAQmx_Val_SampClk 10388
#define DAQmx_Val_OnDemand 10390
#define DAQmx_Val_ChanPerLine 0
#define DAQmx_Val_ChanForAllLines 1
// Single bits that combine into one mask, unlike the RSE, NRSE and Diff values passed to
// DAQmxCreateAIVoltageChan.
#define DAQmx_Val_Bit_TermCfg_RSE (1 << 0)
#define DAQmx_Val_Bit_TermCfg_NRSE (1 << 1)
#define DAQmx_Val_Bit_TermCfg_Diff (1 << 2)

// Driver status that a read reports along with the samples it delivered.
#define DAQmxErrorSamplesNotYetAvailable (-200284)
#define DAQmxErrorSamplesNoLongerAvailable (-200279)
#define DAQmxErrorReadBufferTooSmall (-200229)

// System and device queries.
int32 __CFUNC DAQmxGetSysNIDAQMajorVersion(uInt32* data);
int32 __CFUNC DAQmxGetSysNIDAQMinorVersion(uInt32* data);
// String queries fill the caller's buffer of bufferSize bytes.
int32 __CFUNC DAQmxGetSysDevNames(char* data, uInt32 bufferSize);
int32 __CFUNC DAQmxGetDevProductType(const char device[], char* data, uInt32 bufferSize);
int32 __CFUNC DAQmxGetDevAIPhysicalChans(const char device[], char* data, uInt32 bufferSize);
int32 __CFUNC DAQmxGetDevAOPhysicalChans(const char device[], char* data, uInt32 bufferSize);
int32 __CFUNC DAQmxGetDevDIPorts(const char device[], char* data, uInt32 bufferSize);
int32 __CFUNC DAQmxGetDevDILines(const char device[], char* data, uInt32 bufferSize);
int32 __CFUNC DAQmxGetDevDOPorts(const char device[], char* data, uInt32 bufferSize);
int32 __CFUNC DAQmxGetDevDOLines(const char device[], char* data, uInt32 bufferSize);
int32 __CFUNC DAQmxGetDevAISimultaneousSamplingSupported(const char device[], bool32* data);
int32 __CFUNC DAQmxGetDevAICouplings(const char device[], int32* data);
int32 __CFUNC DAQmxGetDevAIMaxMultiChanRate(const char device[], float64* data);
int32 __CFUNC DAQmxGetDevAIMinRate(const char device[], float64* data);
// Array queries take their size as a count of float64 elements, not bytes.
int32 __CFUNC DAQmxGetDevAIVoltageRngs(const char device[], float64* data, uInt32 arraySizeInElements);
int32 __CFUNC DAQmxGetDevAIGains(const char device[], float64* data, uInt32 arraySizeInElements);
int32 __CFUNC DAQmxGetDevAOMaxRate(const char device[], float64* data);
int32 __CFUNC DAQmxGetDevAOMinRate(const char device[], float64* data);
int32 __CFUNC DAQmxGetDevAOVoltageRngs(const char device[], float64* data, uInt32 arraySizeInElements);
int32 __CFUNC DAQmxGetDevAOGains(const char device[], float64* data, uInt32 arraySizeInElements);
int32 __CFUNC DAQmxGetPhysicalChanAITermCfgs(const char physicalChannel[], int32* data);
// NIException reads this into a zeroed 2048-byte buffer before clearing the task, since the clear
// may leave its own error text behind.
int32 __CFUNC DAQmxGetExtendedErrorInfo(char errorString[], uInt32 bufferSize);

// Tasks and channels.
int32 __CFUNC DAQmxCreateTask(const char taskName[], TaskHandle* taskHandle);
int32 __CFUNC DAQmxClearTask(TaskHandle taskHandle);
int32 __CFUNC DAQmxStartTask(TaskHandle taskHandle);
// halt_device in both tasks ignores this call's status.
int32 __CFUNC DAQmxStopTask(TaskHandle taskHandle);
int32 __CFUNC DAQmxTaskControl(TaskHandle taskHandle, int32 action);
int32 __CFUNC DAQmxCreateAIVoltageChan(TaskHandle taskHandle, const char physicalChannel[],
                                       const char nameToAssignToChannel[], int32 terminalConfig, float64 minVal,
                                       float64 maxVal, int32 units, const char customScaleName[]);
int32 __CFUNC DAQmxCreateAOVoltageChan(TaskHandle taskHandle, const char physicalChannel[],
                                       const char nameToAssignToChannel[], float64 minVal, float64 maxVal,
                                       int32 units, const char customScaleName[]);
int32 __CFUNC DAQmxCreateDIChan(TaskHandle taskHandle, const char lines[], const char nameToAssignToLines[],
                                int32 lineGrouping);
int32 __CFUNC DAQmxCreateDOChan(TaskHandle taskHandle, const char lines[], const char nameToAssignToLines[],
                                int32 lineGrouping);
int32 __CFUNC DAQmxGetAIResolution(TaskHandle taskHandle, const char channel[], float64* data);
int32 __CFUNC DAQmxGetAIGain(TaskHandle taskHandle, const char channel[], float64* data);
int32 __CFUNC DAQmxGetAOResolution(TaskHandle taskHandle, const char channel[], float64* data);
int32 __CFUNC DAQmxGetAOGain(TaskHandle taskHandle, const char channel[], float64* data);

// Timing, buffers and events.
int32 __CFUNC DAQmxCfgSampClkTiming(TaskHandle taskHandle, const char source[], float64 rate, int32 activeEdge,
                                    int32 sampleMode, uInt64 sampsPerChan);
// NI_AITask asks for 30 events' worth: at 1000 Hz an event is 15 samples, rounded up to an even
// 16, so 480 per channel, the same as block_samples.
int32 __CFUNC DAQmxCfgInputBuffer(TaskHandle taskHandle, uInt32 numSampsPerChan);
// Sized to one pass, capped at UINT32_MAX scans; the driver repeats the pass itself.
int32 __CFUNC DAQmxCfgOutputBuffer(TaskHandle taskHandle, uInt32 numSampsPerChan);
int32 __CFUNC DAQmxRegisterEveryNSamplesEvent(TaskHandle task, int32 everyNsamplesEventType, uInt32 nSamples,
                                              uInt32 options, DAQmxEveryNSamplesEventCallbackPtr callbackFunction,
                                              void* callbackData);
int32 __CFUNC DAQmxRegisterDoneEvent(TaskHandle task, uInt32 options, DAQmxDoneEventCallbackPtr callbackFunction,
                                     void* callbackData);
// The AO task sets these four properties in open_device without checking their status; a bad rate
// surfaces at a later checked call.
int32 __CFUNC DAQmxSetWriteRegenMode(TaskHandle taskHandle, int32 data);
int32 __CFUNC DAQmxSetSampTimingType(TaskHandle taskHandle, int32 data);
int32 __CFUNC DAQmxSetSampClkRate(TaskHandle taskHandle, float64 data);
int32 __CFUNC DAQmxSetSampClkActiveEdge(TaskHandle taskHandle, int32 data);
int32 __CFUNC DAQmxSetSampQuantSampMode(TaskHandle taskHandle, int32 data);
int32 __CFUNC DAQmxSetSampQuantSampPerChan(TaskHandle taskHandle, uInt64 data);
// samplesOutput adds this to outputOffset, the count saved when a trigger restarts the generation.
int32 __CFUNC DAQmxGetWriteTotalSampPerChanGenerated(TaskHandle taskHandle, uInt64* data);

// Reading and writing.
int32 __CFUNC DAQmxReadAnalogF64(TaskHandle taskHandle, int32 numSampsPerChan, float64 timeout, bool32 fillMode,
                                 float64 readArray[], uInt32 arraySizeInSamps, int32* sampsPerChanRead,
                                 bool32* reserved);
// fill_data writes one pass with autoStart 0 before committing; writeSample writes one scan with
// autoStart 1 to the on-demand task.
int32 __CFUNC DAQmxWriteAnalogF64(TaskHandle taskHandle, int32 numSampsPerChan, bool32 autoStart, float64 timeout,
                                  bool32 dataLayout, const float64 writeArray[], int32* sampsPerChanWritten,
                                  bool32* reserved);
int32 __CFUNC DAQmxReadDigitalLines(TaskHandle taskHandle, int32 numSampsPerChan, float64 timeout, bool32 fillMode,
                                    uInt8 readArray[], uInt32 arraySizeInBytes, int32* sampsPerChanRead,
                                    int32* numBytesPerSamp, bool32* reserved);
int32 __CFUNC DAQmxWriteDigitalLines(TaskHandle taskHandle, int32 numSampsPerChan, bool32 autoStart,
                                     float64 timeout, bool32 dataLayout, const uInt8 writeArray[],
                                     int32* sampsPerChanWritten, bool32* reserved);

#ifdef __cplusplus
}
#endif
