// SPDX-License-Identifier: GPL-3.0-or-later
// The KERNEL services of the Windows face that need no file: the local heap, the string helpers
// and the tick count.
#include "platform/kernel.h"

#include <ctime>
#include <memory>
#include <new>
#include <unordered_map>

namespace {

// The block owns its bytes, and their address stays the same while the map grows, so a locked
// pointer holds until LocalFree.
struct LocalBlock {
    std::unique_ptr<std::byte[]> bytes;
    unsigned locks = 0;
};

std::unordered_map<std::uint32_t, LocalBlock>& localHeap()
{
    static std::unordered_map<std::uint32_t, LocalBlock> heap;
    return heap;
}

std::uint32_t nextLocalHandle = 1;

} // namespace

HLOCAL LocalAlloc(UINT flags, UINT bytes)
{
    // A block of no bytes still gets an address of its own, as every block does.
    const std::size_t size = bytes ? bytes : 1;
    // The trailing parentheses zero the bytes; without the flag their contents are indeterminate.
    // The nothrow form gives null on failure, which becomes an empty handle below.
    std::unique_ptr<std::byte[]> memory((flags & LMEM_ZEROINIT) ? new (std::nothrow) std::byte[size]()
                                                                 : new (std::nothrow) std::byte[size]);
    if (!memory)
        return HLOCAL();
    const std::uint32_t id = nextLocalHandle++;
    localHeap().emplace(id, LocalBlock{std::move(memory), 0});
    return HLOCAL(id);
}

void* LocalLock(HLOCAL memory)
{
    auto it = localHeap().find(memory.id);
    if (it == localHeap().end())
        return nullptr;
    ++it->second.locks;
    return it->second.bytes.get();
}

BOOL LocalUnlock(HLOCAL memory)
{
    auto it = localHeap().find(memory.id);
    if (it == localHeap().end() || it->second.locks == 0)
        return FALSE;
    // TRUE means still locked. After two locks the first unlock gives TRUE and the second FALSE,
    // the same value as for an unknown or unlocked block.
    return --it->second.locks > 0 ? TRUE : FALSE;
}

// An empty handle means success, and getting the same handle back means it was not found. The lock
// count is not consulted, so pointers from LocalLock end here.
HLOCAL LocalFree(HLOCAL memory)
{
    return localHeap().erase(memory.id) ? HLOCAL() : memory;
}

void lstrcpy(std::string& destination, std::string_view source) { destination.assign(source); }

void lstrcat(std::string& destination, std::string_view source) { destination.append(source); }

int lstrlen(std::string_view text) { return int(text.size()); }

// Knows only %d and %%, and every %d prints the same value: "%d%% of %d" with 5 gives "5% of 5".
// Any other percent sign is copied as it stands. The destination is cleared first, so the format
// must not view it.
int wsprintf(std::string& destination, std::string_view format, int value)
{
    destination.clear();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
            destination += std::to_string(value);
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            destination += '%';
            ++i;
        } else {
            destination += format[i];
        }
    }
    return int(destination.size());
}

DWORD GetTickCount()
{
    timespec now {};
    (void)clock_gettime(CLOCK_BOOTTIME, &now); // counts while suspended too; cannot fail
    // The sum is made in 64 bits and then cut to 32, so the count wraps to 0 after about 49.7
    // days. Unsigned subtraction of two counts still gives the right interval across one wrap.
    return DWORD(std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1'000'000);
}
