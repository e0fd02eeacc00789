// SPDX-License-Identifier: GPL-3.0-or-later
// The local heap and the string helpers of the KERNEL face.
#include "platform/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Takes one local block through locking, unlocking and freeing, including one unlock and one free
// too many, then checks the string helpers by the text and lengths they produce.
TEST(KernelTest, TheLocalHeapGivesZeroedBlocksThatStayUntilFreed)
{
    HLOCAL block = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 32767);
    ASSERT_TRUE(block);
    auto* bytes = static_cast<unsigned char*>(LocalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + 32767, [](unsigned char b) { return b == 0; }));
    std::memset(bytes, 0xAB, 32767);
    // This second lock raises the count to two, so the first unlock below still reports a lock and
    // the second reports none.
    EXPECT_EQ(LocalLock(block), bytes) << "a fixed block does not move";
    EXPECT_TRUE(LocalUnlock(block)) << "still locked once";
    EXPECT_FALSE(LocalUnlock(block));
    EXPECT_FALSE(LocalUnlock(block)) << "not locked at all";
    // LocalFree returns null on success and the handle itself on failure.
    EXPECT_FALSE(LocalFree(block));
    EXPECT_EQ(LocalLock(block), nullptr);
    EXPECT_EQ(LocalFree(block), block) << "a block freed twice";
}

TEST(KernelTest, StringHelpersKeepTheCallingPattern)
{
    std::string text;
    lstrcpy(text, "File_");
    lstrcat(text, "12");
    EXPECT_EQ(text, "File_12");
    EXPECT_EQ(lstrlen(text), 7);
    struct Case {
        const char* format;
        int value;
        const char* text;
    };
    // The last case ignores its value: "%%" becomes one percent sign, so the expected length is 4.
    const Case cases[] = {{"%d", 0, "0"}, {"%d", 9999, "9999"}, {"File_%d", 12, "File_12"}, {"%d", -3, "-3"},
                          {"100%%", 1, "100%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(wsprintf(text, c.format, c.value), int(std::strlen(c.text)));
        EXPECT_EQ(text, c.text);
    }
}

} // namespace
