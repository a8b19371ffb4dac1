// Address-space reservation with pages committed and decommitted in place,
// the base of allocators whose memory grows without moving.
#pragma once

#include <cstddef>

namespace plat {

// Bytes per system page.
size_t VirtualPageSize();

// Reserves bytes of address space with no access and no memory behind it.
// Returns null when the system refuses.
void* ReserveAddressSpace(size_t bytes);
// Gives a whole reservation back; address and bytes as reserved.
bool ReleaseAddressSpace(void* address, size_t bytes);

// Makes the pages that cover [address, address + bytes) readable and
// writable. Pages read as zero until written the first time.
bool CommitPages(void* address, size_t bytes);
// Drops the memory of the pages wholly inside [address, address + bytes) and
// makes them inaccessible again; the range stays reserved. Pages that the range
// only partly covers are kept, so a neighbour's data is never lost.
bool DecommitPages(void* address, size_t bytes);

// A large zeroed read-write block in 2 MiB-aligned memory advised for huge
// pages, so that first touch does not fault page by page; null when the
// system refuses. Freed with FreeLargeBlock and the same byte count.
void* AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void* address, size_t bytes);

}  // namespace plat
