// SPDX-License-Identifier: GPL-3.0-or-later
// Memory held back for the end of a program whose memory runs out.
#include "platform/dos/memory.h"

#include "platform/dos.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Enough for the end to be told: a box and its window, or the runner's last lines. Its pages are
// never touched, so it costs address space alone.
constexpr std::size_t ReserveBytes = 8 << 20;

std::atomic<void*> reserve{nullptr};
std::atomic<bool> ranShort{false};

// Called by operator new, on any thread, when it finds no memory: the first time the reserve is
// given back and the allocation tried again; after that it fails as it would have.
void giveReserve()
{
    if (void* held = reserve.exchange(nullptr)) {
        std::free(held);
        ranShort.store(true);
        return;
    }
    throw std::bad_alloc();
}

} // namespace

namespace dos {

void holdMemoryReserve()
{
    if (reserve.load() || ranShort.load())
        return;
    reserve.store(std::malloc(ReserveBytes));
    std::set_new_handler(giveReserve);
}

void endIfMemoryRanShort()
{
    if (ranShort.load())
        throw DosMemoryShort();
}

} // namespace dos

void DosReleaseMemoryReserve()
{
    if (void* held = reserve.exchange(nullptr))
        std::free(held);
}
