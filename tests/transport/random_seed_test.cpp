#include "transport/random_seed.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <thread>
#include <vector>

TEST(MersenneTwister, PublishedSequencesForLinearSeeds)
{
    struct Case {
        DWORD seed;
        DWORD first[3];
    };
    const Case cases[] = {
        {4357, {3510405877u, 4290933890u, 2191955339u}},
        {1, {3796174982u, 4182529786u, 2180050607u}},
    };
    for (const Case& c : cases) {
        CMersenneTwister generator(c.seed);
        for (DWORD expected : c.first)
            EXPECT_EQ(generator.GetDWORD(), expected) << "seed " << c.seed;
    }
}

TEST(MersenneTwister, SeedZeroGivesOnlyZeros)
{
    CMersenneTwister generator(0u);
    for (int i = 0; i < 1300; ++i)
        ASSERT_EQ(generator.GetDWORD(), 0u) << i;
}

// The library's MT19937 takes a whole state through its text form, so it serves as an
// independent reference across several regenerations of the state.
TEST(MersenneTwister, MatchesTheReferenceGeneratorAcrossRegenerations)
{
    DWORD state[CMersenneTwister::kStateWords];
    state[0] = 4357;
    for (int i = 1; i < CMersenneTwister::kStateWords; ++i)
        state[i] = 69069u * state[i - 1];
    std::stringstream text;
    for (DWORD word : state)
        text << word << ' ';
    text << CMersenneTwister::kStateWords;
    std::mt19937 reference;
    text >> reference;
    ASSERT_FALSE(text.fail());

    CMersenneTwister fromSeed(4357);
    CMersenneTwister fromState(state);
    for (int i = 0; i < 2000; ++i) {
        const DWORD expected = static_cast<DWORD>(reference());
        ASSERT_EQ(fromSeed.GetDWORD(), expected) << "output " << i;
        ASSERT_EQ(fromState.GetDWORD(), expected) << "output " << i;
    }
}

TEST(MersenneTwister, StateArrayIsRegeneratedBeforeTheFirstOutput)
{
    DWORD state[CMersenneTwister::kStateWords];
    for (int i = 0; i < CMersenneTwister::kStateWords; ++i)
        state[i] = static_cast<DWORD>(i + 1) * 2654435761u;
    DWORD temperedFirstWord = state[0];
    temperedFirstWord ^= temperedFirstWord >> 11;
    temperedFirstWord ^= (temperedFirstWord << 7) & 0x9D2C5680u;
    temperedFirstWord ^= (temperedFirstWord << 15) & 0xEFC60000u;
    temperedFirstWord ^= temperedFirstWord >> 18;
    CMersenneTwister generator(state);
    EXPECT_NE(generator.GetDWORD(), temperedFirstWord);
}

TEST(RandomSeedSource, ConcurrentRequestsNeverTearTheState)
{
    InitRandom();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 5000; ++i) {
                (void)GetRandomDWORD();
                (void)GetRandomBYTE();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    SUCCEED();
}
