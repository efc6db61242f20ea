// The memory kept for the next objects of the same size.

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/free_blocks.h"

namespace
{

// Each size gets back only blocks of its own size, the last given first; a size beyond the kept
// ones goes back to the heap at once. Sanitized builds check that no block is lost or misused.
TEST(FreeBlocks, GivesBackOnlyBlocksOfTheSizeAsked)
{
    bdd::FreeBlocks<2> blocks;
    void* const first32 = blocks.take(32);
    void* const second32 = blocks.take(32);
    void* const first64 = blocks.take(64);
    void* const only96 = blocks.take(96);
    blocks.give(first32, 32);
    blocks.give(first64, 64);
    blocks.give(only96, 96); // both lists are claimed: released
    blocks.give(second32, 32);

    EXPECT_EQ(blocks.take(64), first64);
    EXPECT_EQ(blocks.take(32), second32);
    EXPECT_EQ(blocks.take(32), first32);
    const std::set<void*> earlier = {first32, second32, first64};
    std::vector<std::pair<void*, std::size_t>> fresh = {{blocks.take(32), 32}, {blocks.take(64), 64}};
    for (const auto& [block, size] : fresh)
        EXPECT_EQ(earlier.count(block), 0u) << "an empty list must take a new block for size " << size;

    for (void* block : {first32, second32}) blocks.give(block, 32);
    blocks.give(first64, 64);
    for (const auto& [block, size] : fresh) blocks.give(block, size); // the destructor releases them all
}

} // namespace
