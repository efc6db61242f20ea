// The simulator's draw source gives, for every seed, the values of the C library generator.

#include <cstdlib>
#include <gtest/gtest.h>

#include "bdd/draws.h"

TEST(Draws, FollowTheCLibraryGeneratorForEverySeed)
{
    // 0 and 1 give the same sequence in the C library; the largest seeds pass through a sign change.
    for (unsigned seed : {0u, 1u, 2u, 12345u, 2147483647u, 2147483648u, 4294967295u}) {
        std::srand(seed);
        bdd::seed_draws(seed);
        for (int i = 0; i < 100000; ++i) {
            const int expected = std::rand();
            ASSERT_EQ(bdd::next_draw(), expected) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST(Draws, ReseedingRestartsTheSequenceAndLeavesTheCLibraryStateAlone)
{
    std::srand(5);
    const int first = std::rand();
    std::srand(5);
    bdd::seed_draws(9);
    const int a = bdd::next_draw();
    const int b = bdd::next_draw();
    EXPECT_EQ(std::rand(), first) << "seeding or drawing touched rand()'s state";
    bdd::seed_draws(9);
    EXPECT_EQ(bdd::next_draw(), a);
    EXPECT_EQ(bdd::next_draw(), b);
}
