// The blocks a drag or the clipboard carries between the browser's windows
// and other programs, their writers into a window-layer data object and
// their readers out of one.
//
// Formats: the dropped-file list (kCfHDrop, or "QON HDROP"; names written
// wide), the item-id array ("Shell IDList Array" or "QON ItemIDList": the
// count minus one, one offset per list, the lists packed behind), "Shell
// Object Offsets" (points), "Preferred DropEffect" (read only), "QON RECT
// Array", "QON DROPEFFECT", "QON USERDEFINED" (a name of at most 31 bytes
// and opaque data) and "QON Drag Image" (hot spot and an image stream).
// The window layer shows registered names to other programs under MIME
// names of its own. All integers are little-endian 32-bit.
//
// Every reader checks counts, offsets and sizes against the block: a block
// that does not hold what it states reads as absent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "ui/DataObject.h"

inline constexpr const char* kQonNFormatHDrop = "QON HDROP";
inline constexpr const char* kQonNFormatShellIDList = "Shell IDList Array";
inline constexpr const char* kQonNFormatItemIDList = "QON ItemIDList";
inline constexpr const char* kQonNFormatObjectOffsets = "Shell Object Offsets";
inline constexpr const char* kQonNFormatRectArray = "QON RECT Array";
inline constexpr const char* kQonNFormatDropEffect = "QON DROPEFFECT";
inline constexpr const char* kQonNFormatUserDefined = "QON USERDEFINED";
inline constexpr const char* kQonNFormatDragImage = "QON Drag Image";

// Bytes of the name field of "QON USERDEFINED" (31 characters and a NUL).
constexpr int32_t kQonNUserDefinedNameBytes = 32;
// Largest image stream "QON Drag Image" is read with.
constexpr uint32_t kQonNDragImageMaxBytes = 16u << 20;
// Largest number of items an item-id array or a rectangle array is read
// with.
constexpr uint32_t kQonNDropMaxItems = 1u << 20;

struct QonNPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Each string with a NUL, then one more NUL; UTF-16LE when wide, else
// UTF-8. Empty for an empty array.
plat::Bytes BuildMultiString(const std::vector<std::string>& strings, bool wide);
// The strings of a double-NUL-terminated list (UTF-8 out); false when the
// list has no end or broken UTF-16. Empty strings end the list.
bool SplitMultiString(const uint8_t* data, size_t size, bool wide, std::vector<std::string>* strings);

// The item-id array block: lists[0] the parent folder's absolute list, the
// others relative to it. Empty when a list is malformed.
plat::Bytes BuildIDListArray(const std::vector<const uint8_t*>& lists);
// The lists inside a block (pointers into data): false unless the count,
// every offset and every list lie inside the block and each list is well
// formed.
bool ParseIDListArray(const uint8_t* data, size_t size, std::vector<const uint8_t*>* lists);

// Writers: each puts its block into source (created when null; the caller
// deletes it) and answers the source, or null when nothing could be made.
plat::DataObject* CreateHDropSource(const std::vector<std::string>& paths, bool privateForm,
                                    plat::DataObject* source = nullptr);
plat::DataObject* CreateIDListSource(const std::vector<const uint8_t*>& lists, plat::DataObject* source,
                                     bool privateForm);
plat::DataObject* CreateObjectOffsetsSource(const std::vector<QonNPoint>& points, plat::DataObject* source);
plat::DataObject* CreateDropEffectSource(uint32_t sourceEffect, uint32_t allowedEffects, plat::DataObject* source);
plat::DataObject* CreateRectArraySource(const std::vector<QonZRect>& rects, plat::DataObject* source);
plat::DataObject* CreateDragImageSource(const plat::Bytes& imageStream, int32_t hotX, int32_t hotY,
                                        plat::DataObject* source);
// A name longer than 31 bytes keeps its first 31 (never a partial UTF-8
// character).
plat::DataObject* CreateUserDefinedSource(const std::string& name, const uint8_t* data, uint32_t size,
                                          plat::DataObject* source);

// Readers. Each answers false (outputs untouched) for no data object, an
// absent format or a block that does not hold what it states.

// The item-id array ("Shell IDList Array", else "QON ItemIDList") whose
// parent list names an existing folder: the parent's path and the items'
// full paths.
bool GetShellIDListData(const plat::DataObject* data, std::string* folder, std::vector<std::string>* items);
// The full paths of the dragged or copied items: from the item-id array
// when its parent folder exists (effects: copy, move and link as every
// item allows), else from the dropped-file list (kCfHDrop, else "QON
// HDROP"; effects copy and move). The array is emptied and effects zeroed
// first.
bool GetDropFileList(const plat::DataObject* data, std::vector<std::string>* paths, uint32_t* effects);
// count + 1 points of "Shell Object Offsets", count from the item-id array.
bool GetShellObjectOffsets(const plat::DataObject* data, std::vector<QonNPoint>* points);
// "Preferred DropEffect", or 0xFFFF when missing or short.
uint32_t GetPreferredDropEffect(const plat::DataObject* data);
bool GetDropRectArray(const plat::DataObject* data, std::vector<QonZRect>* rects);
bool GetDropEffectData(const plat::DataObject* data, uint32_t* sourceEffect, uint32_t* allowedEffects);
bool GetUserDefinedData(const plat::DataObject* data, std::string* name, plat::Bytes* bytes);
bool GetDragImageData(const plat::DataObject* data, int32_t* hotX, int32_t* hotY, plat::Bytes* imageStream);

// The block readers over bytes (what the data object readers use).
bool ParseRectArray(const uint8_t* data, size_t size, std::vector<QonZRect>* rects);
bool ParseDropEffect(const uint8_t* data, size_t size, uint32_t* sourceEffect, uint32_t* allowedEffects);
bool ParseUserDefined(const uint8_t* data, size_t size, std::string* name, plat::Bytes* bytes);
bool ParseDragImage(const uint8_t* data, size_t size, int32_t* hotX, int32_t* hotY, plat::Bytes* imageStream);
bool ParseObjectOffsets(const uint8_t* data, size_t size, size_t count, std::vector<QonNPoint>* points);
