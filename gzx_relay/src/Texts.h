// The library's fixed texts: programs and people match them as they are.
#pragma once

namespace gzx::text {

// The four texts after the caption spell the DllMain reason codes by their Windows names.
inline constexpr char kRelayCaption[] = "GZX_Relay";
inline constexpr char kProcessAttach[] = "DLL_PROCESS_ATTACH";
inline constexpr char kProcessDetach[] = "DLL_PROCESS_DETACH";
inline constexpr char kThreadAttach[] = "DLL_THREAD_ATTACH";
inline constexpr char kThreadDetach[] = "DLL_THREAD_DETACH";

// Must stay identical to olc::text::kMessageName: RegisterWindowMessageA gives the same message
// number in every process only for the same text.
inline constexpr char kMessageName[] = "GZX_message";
// Names of a named mutex and of window classes; a named mutex is found by this exact name by every
// process that opens it.
inline constexpr char kBufferingMutex[] = "GZX_BufferingThreadNamedMutex";
inline constexpr char kBufferingClass[] = "GZX_BufferingWndThread";
inline constexpr char kCallbackClass[] = "GZX_CallbackWndThread";
inline constexpr char kMessageOnlyTitle[] = "MessageOnly";
// Serialises the shared command buffer and its delivery across processes.
inline constexpr char kCommandMutex[] = "GZX_CommandNamedMutex";

// Initial contents of the shared section's homeFolder and command fields; CopyText stops one
// character short of each field and leaves the rest zero, so a longer text is cut and the field
// stays terminated.
inline constexpr char kHomeFolderImage[] = "Home folder should appear in this string!";
inline constexpr char kCommandImage[] =
    "The GZX_SendCommand should appear in this string! -- Something is wrong!";

inline constexpr char kSdkCaption[] = "Oculant SDK";
inline constexpr char kNoTrackerRunning[] =
    "GZX_SendCommand parse error, \n because the Oculant EyeTracker is NOT running \n or is "
    "attached to a different DLL.";
inline constexpr char kNoCommandTarget[] =
    "GZX_SendCommand parse error, \n because Oculant failed to do GZX_SetCommandTargetWindow. \n "
    "PLEASE REPORT THIS ERROR";

inline constexpr char kGetStatusCaption[] = "GZX_GetStatus";
inline constexpr char kInvalidStatusItem[] = "Requested status item is not valid.";

// Format for two doubles, DLL version first and SDK version second, each printed with three
// decimals.
inline constexpr char kVersionMismatchCaption[] = "GZX_VersionMismatch";
inline constexpr char kVersionMismatch[] =
    "There is a serious mismatch between \n DLL version %0.3lf and \n SDK version %0.3lf ";

inline constexpr char kLaunchCaption[] = "GZX_LaunchApp";
inline constexpr char kLaunchFailed[] = "Failed to lauch application: \n\n ";
inline constexpr char kLaunchVerbose[] = "Verbose GZX_LaunchApp: \n\n ";
inline constexpr char kOculantProgram[] = "Oculant.exe";

inline constexpr char kTimerErrorCaption[] = "Oculant_EyeTracker : ERROR ";
inline constexpr char kTimerUnavailable[] = "Precision performance timing is required, but unavailable";
inline constexpr char kTimerUnavailableCaption[] = "Oculant Precision Timing Error";

// Takes three ints: the rejected ROI number, then the lowest and the highest valid one.
inline constexpr char kInvalidRoi[] = "Invalid ROI #%d, must be in {%d..%d}";
inline constexpr char kSetRoiCaption[] = "GZX_SetROI_RealRect";
inline constexpr char kGetRoiCaption[] = "GZX_GetROI_RealRect";
inline constexpr char kSetRoiCommand[] = "setROI_RealRect %d %g %g %g %g";
inline constexpr char kIsoEccentricCommand[] = "setROI_isoEccentric %d";
inline constexpr char kHitListNull[] = "ROI_MakeHitListString was passed a NULL string";
inline constexpr char kHitListCaption[] = "GZX_ROI_MakeHitListString";

// Wraps the inserted text in single quotes and ends with a blank.
inline constexpr char kSayCommand[] = "say '%s' ";
inline constexpr char kValidateFailed[] =
    "DoGetImageBufferData_NO_EXCEPTION_HANDLING : ValidateImageRecord failed";
inline constexpr char kNoImageData[] = "DoGetImageBufferData_NO_EXCEPTION_HANDLING : !pcImageData";

}  // namespace gzx::text
