// The develop library's front: the free functions through which the
// application reaches the library's global data without knowing its
// layout. Default parameters for a frame (the camera's default set with the
// user default laid over it), the user default set and its file, a frame's
// parameter file with its fall-back to the defaults, the parameters a
// developed image carries in its maker note, the develop chain's
// process-wide switches, the installation of a whole settings object, and
// the display colour transforms built from the monitor profile.
//
// Everything but the display transforms needs the library started. Statuses
// are 16-bit: 0 success, -1 (0xFFFF) general failure, else the callee's.
#pragma once

#include <cstdint>

class QonERawInfo;
class QonGDevelopParam;
class QonGDevelopParamAppendix;
class QonGEnvironment;
class QonYPathSpecA;
class QonZObjRef;

// No default parameter sets in the library.
constexpr int16_t QON_G_ERR_NO_DEFAULTS = -25003;
// No default parameter set fits the frame's camera: no definition names it
// and the library holds no generic one.
constexpr int16_t QON_G_ERR_NO_CAMERA_DEFAULTS = -25005;
// File name of the user default set in its folder.
constexpr const char* kQonGUserDefaultFile = "UserDefault.mvd";

// ---- default parameters -------------------------------------------------------

// The default set for a frame, under the library lock: the definition that
// fits the appendix best; the engine selector of the engine version in use;
// fitted to the frame's camera record when one is given or an appendix is;
// with a camera record and a user default, the user default's groups that
// may be copied for that camera, keeping the default set's presets. 0,
// QON_G_ERR_NO_DEFAULTS for an empty list, QON_G_ERR_NO_CAMERA_DEFAULTS
// when no definition fits the camera, or the failing step's status.
int16_t GetDefaultDevelopParam(QonGDevelopParam* set, const QonGDevelopParamAppendix* appendix,
                               const QonERawInfo* info);
// A copy of the user default into set: 0, or -1 for a null set or when
// there is no user default.
int16_t GetUserDefaultDevelopParam(QonGDevelopParam* set);
// With a set: written as the user default file (compressed unless bit 0 of
// uDebugFlag), then a copy of it becomes the user default; a failed write
// keeps the old file and the old user default and gives the write's status.
// Null: the file is deleted (its absence is fine) and the user default
// dropped; 0.
int16_t SaveDevelopParamFile(const QonGDevelopParam* set);
// The profile file of colour space 0 (sRGB) or 1 (Adobe RGB) named in the
// settings; null for any other space or without the library.
const QonYPathSpecA* GetColorSpaceProfilePath(int32_t colorSpace);

// The frame's parameter file (beside the image) read into set, falling back
// to the defaults when it cannot be read (*defaultsUsed 1, status 0; a reset
// set when there are no defaults). A file read takes the presets of the
// defaults for the given appendix, or for the appendix the file stores; a
// failure finding those defaults is the result although set holds the
// file's values. Last, with a camera record, set is fitted to it.
int16_t LoadDevelopParamFile(QonGDevelopParam* set, const QonYPathSpecA& image,
                             const QonGDevelopParamAppendix* appendix, const QonERawInfo* info,
                             uint8_t* defaultsUsed);
// The parameters stored in the image file's own maker note, as a new set
// put into the holder (which is left as it was when the import fails).
// With an appendix stored in it, the set takes the presets of its defaults:
// the result is that merge's status, or the defaults' failure. Without an
// appendix the holder gets the set and the result is -1.
int16_t LoadDevelopParamFromMakerNote(QonZObjRef* holder, const QonYPathSpecA& image);

// ---- develop-chain switches ---------------------------------------------------------

// Recorded in the library; new chains use their three caches automatic (2)
// when on, none when off. 0, -1 without the library.
int16_t SetDevelopChainCache(bool on);
// The first or second process-wide chain mode (0..2), keeping the other:
// -1 and no change outside 0..2.
int16_t SetDevelopChainModeA(int32_t mode);
int16_t SetDevelopChainModeB(int32_t mode);
// Pipelining stage points and two threads for the split stages when on,
// none and one thread when off; stored as the setting UseMultiThread. 0.
int16_t SetUseMultiThread(bool on);
bool GetUseMultiThread();
// The split-thread develop switch of the library alone (the settings keep
// their UseMultiThread): new chains get the pipelining stage points and the
// multi-thread defaults when on, none and one thread when off. 0, -1
// without the library.
int16_t SetSplitThreadDevelop(bool on);
bool GetSplitThreadDevelop();
// Method 0..3 stored as the setting FileAccessMethod and published to the
// image server. 0, -1 without the library.
int16_t SetFileAccessMethod(int32_t method);
// Develop threads throttled to the setting CPULoadOnSlow percent when on,
// 100 percent when off, period 50000 us; stored as bSlowDevelopment. 0, -1
// without the library.
int16_t SetSlowDevelopment(bool on);
// Installs a copy of the settings and applies its thread and file-access
// switches (the throttle is left alone). 0, -1 without the library.
int16_t SetGlobalEnvironment(const QonGEnvironment& settings);
// The setting StripMakeTag in force (false without the library).
bool GetGlobalStripMakeTag();

// ---- display transforms ---------------------------------------------------------------

// Null empties both display transforms (0). Else the sRGB transform is
// built from the built-in sRGB space to the monitor profile file, then the
// Adobe RGB one from the Adobe RGB profile file of the settings: 1 when
// building the first failed (both emptied) or the second (only it emptied).
int16_t SetMonitorProfile(const QonYPathSpecA* monitorProfile);
// The display transform of colour space 1 (Adobe RGB) or, for any other
// value, of sRGB into the holder (empty when there is none). 0.
int16_t GetDefaultICCFile(QonZObjRef* holder, int32_t colorSpace);
