// Status codes of the virtual memory, its real-memory pool and swap files.
#pragma once

#include <cstdint>

constexpr int16_t QON_VM_OUT_OF_MEMORY = -10003;     // handle table, copy buffer
constexpr int16_t QON_VM_POOL_REFUSED = -10301;      // already set up, size or count 0, no memory
constexpr int16_t QON_VM_BAD_INDEX = -10302;         // bad page index, free handle, no suitable lock
constexpr int16_t QON_VM_NOT_MODIFIED = -10303;      // write-back of a page that is not modified
constexpr int16_t QON_VM_PAGE_LOCKED = -10304;
constexpr int16_t QON_VM_ALREADY_INIT = -10305;
constexpr int16_t QON_VM_NOT_INIT = -10306;          // or the pool has no memory
constexpr int16_t QON_VM_NO_SECTION = -10307;        // section not in the manager's list
constexpr int16_t QON_VM_FILE_ALREADY_OPEN = -10308;
constexpr int16_t QON_VM_FILE_NOT_OPEN_CLOSE = -10309;
constexpr int16_t QON_VM_FILE_OPEN_FAILED = -10310;  // or a size of 4 GiB or more
constexpr int16_t QON_VM_FILE_DELETE_FAILED = -10311;
constexpr int16_t QON_VM_FILE_SEEK_FAILED = -10312;
constexpr int16_t QON_VM_FILE_WRITE_FAILED = -10313;
constexpr int16_t QON_VM_FILE_READ_FAILED = -10314;
constexpr int16_t QON_VM_FILE_NOT_OPEN = -10315;
constexpr int16_t QON_VM_NO_HANDLE = -10316;         // no free handle and the swap file cannot grow
constexpr int16_t QON_VM_NO_BLOCK = -10317;          // the page has no real-memory block
constexpr int16_t QON_VM_FILE_NOT_FOUND = -10318;
constexpr int16_t QON_VM_FILE_WRONG_SIZE = -10319;
constexpr int16_t QON_VM_FILE_SIZE_FAILED = -10320;  // shrinking refused, or the size cannot be had
constexpr int16_t QON_VM_FILE_EXISTS = -10322;
constexpr int16_t QON_VM_RESIZE_REFUSED = -10323;
constexpr int16_t QON_VM_PAGES_DIFFER = -10324;
