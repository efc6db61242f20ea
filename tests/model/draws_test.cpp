// A source of draws gives, for every seed, the values of the C library generator, on a state of its
// own; a scripted source gives the chosen values.

#include <cstdlib>
#include <gtest/gtest.h>

#include "bdd/draws.h"

TEST(Draws, FollowTheCLibraryGeneratorForEverySeed)
{
    // 0 and 1 give the same sequence in the C library; the largest seeds pass through a sign change.
    for (unsigned seed : {0u, 1u, 2u, 12345u, 2147483647u, 2147483648u, 4294967295u}) {
        std::srand(seed);
        bdd::Draws draws(seed);
        for (int i = 0; i < 100000; ++i) {
            const int expected = std::rand();
            ASSERT_EQ(draws.next(), expected) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST(Draws, SourcesAreIndependentAndLeaveTheCLibraryStateAlone)
{
    std::srand(5);
    const int first = std::rand();
    std::srand(5);
    bdd::Draws one(9), other(9);
    const int a = one.next();
    const int b = one.next();
    EXPECT_EQ(std::rand(), first) << "seeding or drawing touched rand()'s state";
    EXPECT_EQ(other.next(), a) << "a source's draws moved another's";
    bdd::Draws copy = one;
    EXPECT_EQ(copy.next(), one.next()) << "a copy goes on from where its source stood";
    one.seed(9);
    EXPECT_EQ(one.next(), a);
    EXPECT_EQ(one.next(), b);
    EXPECT_EQ(one.count(), 2u);
}

TEST(Draws, ScriptedSourceGivesItsValuesThenRepeats)
{
    bdd::Draws draws = bdd::Draws::scripted({3, 1, 4}, 7);
    for (int expected : {3, 1, 4, 7, 7}) EXPECT_EQ(draws.next(), expected);
    EXPECT_EQ(draws.count(), 5u);
}
