// Address-space reservation with pages committed and decommitted in place,
// the base of allocators whose memory grows without moving.
//
// The tile pool is the one big user and gets two things of its own, because
// what a first touch costs multiplies through every stage that writes tiles:
// a fresh 4 KiB page costs a minor fault (0.25 s for 96 MiB on a quiet
// machine, over a second under load), and so does a page dropped with
// MADV_DONTNEED and touched again.
// - Its reservation (ReservePoolAddressSpace) starts on a huge-page boundary
//   (2 MiB) and is advised MADV_HUGEPAGE, so that with transparent huge pages
//   in "madvise" mode (the Debian default) one fault brings 2 MiB. A kernel
//   without the advice keeps small pages; nothing else changes.
// - Its blocks are given back with DecommitPagesLazily: MADV_FREE, which lets
//   the system take the pages only under memory pressure, so a reused block
//   normally does not fault. The pages stay accessible (changing their
//   protection would split the mapping and its huge pages), and their bytes
//   are undefined until written: old contents or zeros, and an unwritten
//   page may turn to zeros at any time. A kernel that refuses MADV_FREE gets
//   MADV_DONTNEED, which gives the memory back at once.
// Every other decommit (DecommitPages) drops the memory at once and makes the
// pages inaccessible.
#pragma once

#include <cstddef>

namespace plat {

// Bytes per system page.
size_t VirtualPageSize();
// Bytes per transparent huge page as the kernel reports it, else 2 MiB.
size_t HugePageSize();

// Reserves bytes of address space with no access and no memory behind it.
// Returns null when the system refuses.
void* ReserveAddressSpace(size_t bytes);
// ReserveAddressSpace for an allocation pool: the start is a multiple of
// HugePageSize() and the range is advised for huge pages where the system
// allows it. Released with ReleaseAddressSpace(address, bytes).
void* ReservePoolAddressSpace(size_t bytes);
// Gives a whole reservation back; address and bytes as reserved.
bool ReleaseAddressSpace(void* address, size_t bytes);

// Makes the pages that cover [address, address + bytes) readable and
// writable. Pages read as zero until written the first time.
bool CommitPages(void* address, size_t bytes);
// Drops the memory of the pages wholly inside [address, address + bytes) and
// makes them inaccessible again; the range stays reserved. Pages that the range
// only partly covers are kept, so a neighbour's data is never lost.
bool DecommitPages(void* address, size_t bytes);
// Lets the system take the memory of the committed pages wholly inside
// [address, address + bytes) when it needs it; the pages stay readable and
// writable with undefined contents (see above). Partly covered pages are kept.
bool DecommitPagesLazily(void* address, size_t bytes);
// Gives the memory of the pages wholly inside [address, address + bytes)
// back at once (MADV_DONTNEED), lazily decommitted ones included; the pages
// stay readable and writable and read as zero until written. The next touch
// faults, and a huge page partly covered is split: for memory that is not
// wanted again soon (a pool whose images have all gone).
bool DiscardPages(void* address, size_t bytes);

// A large zeroed read-write block in 2 MiB-aligned memory advised for huge
// pages, so that first touch does not fault page by page; null when the
// system refuses. Freed with FreeLargeBlock and the same byte count.
void* AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void* address, size_t bytes);

}  // namespace plat
