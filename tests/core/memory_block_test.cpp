/*
 * Tests a memory block through its whole cycle: arrays are announced with add_memalloc, one
 * memalloc call provides them and fills in the callers' spans, memcheck looks for writes outside
 * them, and chk_free empties the spans again. The error code, the kill flag and the text of the
 * last shortage live outside the block, and the tests look at them after the calls that set them.
 */
#include "core/memory/memory_block.h"
#include "core/memory/shortage.h"
#include "core/screen/help.h"
#include "core/threads/kill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace nivora {
namespace {

// The attributes keep this write past an array out of AddressSanitizer's checks, which would
// otherwise stop the program before memcheck could report it.
[[gnu::no_sanitize_address, gnu::noinline]] void scribble(std::uint8_t* where) {
    *where = 0xEE;
}

TEST(MemoryBlock, ArraysAreZeroedAlignedAndEmptyAfterTheFree) {
    std::span<std::uint8_t> bytes;
    std::span<float> samples;
    MemoryBlock block("test");
    block.add_memalloc(1, bytes, 100);
    block.add_memalloc(2, samples, 7, 3);
    ASSERT_GT(block.memalloc(), 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(samples.data()) % 16, 0u);
    EXPECT_EQ(std::ranges::count(samples, 0.0f), 7);
    std::ranges::fill(bytes, 1);
    // The fourth argument above asked for three elements in front of the span, so samples[-3] to
    // samples[6], ten floats, may all be written without memcheck finding damage.
    std::fill(samples.data() - 3, samples.data() + 7, 1.0f);
    block.memcheck(1);
    EXPECT_EQ(nvrerr_code, 0);

    block.chk_free();
    EXPECT_TRUE(samples.empty());
    for (const std::int64_t count : {std::int64_t{-1}, std::int64_t{1} << 30}) {
        block.add_memalloc(1, samples, count);
        EXPECT_EQ(block.memalloc(), 0u);
    }
}

/// The address space in use, in whole megabytes and rounded up.
std::size_t address_space_megabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:"))
            return std::stoul(line.substr(7)) * 1024 / 1'000'000 + 1;
    return 0;
}

TEST(MemoryBlock, ABlockThatTheAddressSpaceLimitRefusesIsToldWithTheFigures) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not live with an address space limit";
#endif
    take_shortage();
    rlimit before = {};
    getrlimit(RLIMIT_AS, &before);
    std::span<std::uint8_t> bytes;
    MemoryBlock block("large");
    block.add_memalloc(1, bytes, 400'000'000);
    // The program as it is now, and not much more.
    const rlimit tight{static_cast<rlim_t>((address_space_megabytes() + 100) * 1'000'000), before.rlim_max};
    // With 513 MB in use the limit becomes 613 MB, too little for 400 MB more. The hard limit
    // stays as it was, so the soft one can be raised again.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const std::size_t allocated = block.memalloc();
    setrlimit(RLIMIT_AS, &before);
    EXPECT_EQ(allocated, 0u);
    const std::string shortage = take_shortage();
    EXPECT_TRUE(shortage.starts_with("Out of address space: ")) << shortage;
    EXPECT_NE(shortage.find(std::to_string(tight.rlim_cur / 1'000'000) +
                            " MB allowed (ulimit -v), and 400 MB "
                            "more were asked for."),
              std::string::npos)
        << shortage;
    EXPECT_EQ(take_shortage(), "");
}

TEST(MemoryBlock, OneBytePastAnArrayIsAFatalErrorWithItsText) {
    std::span<std::uint8_t> bytes;
    MemoryBlock block("victim");
    block.add_memalloc(5, bytes, 112);
    block.memalloc();
    scribble(bytes.data() + bytes.size());

    testing::internal::CaptureStderr();
    block.memcheck(199);
    print_internal_error();
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(kill_all_flag);
    // 238 is the 0xEE that scribble wrote, 5 the array's number and 199 the argument of memcheck.
    for (const char* text :
         {"mm=5[0]  data is238 (0)  Call no 199", "Error in victim", "INTERNAL ERROR: 1240\n[1240] Memory"})
        EXPECT_NE(console.find(text), std::string::npos) << console;
}

} // namespace
} // namespace nivora
