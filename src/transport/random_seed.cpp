/*
 * Implements the MT19937 generator and one process-wide instance behind a mutex; each public call
 * locks, seeds from the clock on first use through NextLocked, then draws.
 */
#include "transport/random_seed.h"

#include <time.h>

#include <mutex>

void CMersenneTwister::SetSeed(DWORD seed)
{
    m_state[0] = seed;
    for (int i = 1; i < kStateWords; ++i)
        m_state[i] = 69069u * m_state[i - 1];
    // Setting the index to kStateWords forces a regeneration before the next output.
    m_index = kStateWords;
}

void CMersenneTwister::SetSeed(const DWORD* state)
{
    for (int i = 0; i < kStateWords; ++i)
        m_state[i] = state[i];
    m_index = kStateWords;
}

void CMersenneTwister::Regenerate()
{
    constexpr int kFar = 397;
    for (int k = 0; k < kStateWords; ++k) {
        // Indices wrap modulo kStateWords, so the twist runs in place over the whole state in one
        // pass.
        const DWORD y = (m_state[k] & 0x80000000u) | (m_state[(k + 1) % kStateWords] & 0x7FFFFFFFu);
        m_state[k] = m_state[(k + kFar) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    m_index = 0;
}

DWORD CMersenneTwister::GetDWORD()
{
    if (m_index >= kStateWords)
        Regenerate();
    DWORD y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

namespace {

// Guards the generator, its index and the seeded flag.
std::mutex g_randomLock;
CMersenneTwister g_generator;
bool g_seeded = false;

// Caller holds g_randomLock.
void SeedFromClockLocked()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    g_seeded = true;
    // tv_nsec divided by a million is the millisecond part, 0..999, so only 1000 seeds occur.
    g_generator.SetSeed(static_cast<DWORD>(now.tv_nsec / 1000000));
}

DWORD NextLocked()
{
    if (!g_seeded)
        SeedFromClockLocked();
    return g_generator.GetDWORD();
}

}  // namespace

int InitRandom()
{
    std::lock_guard<std::mutex> hold(g_randomLock);
    // Reseeds even when already seeded, restarting the sequence.
    SeedFromClockLocked();
    return 0;
}

DWORD GetRandomDWORD()
{
    std::lock_guard<std::mutex> hold(g_randomLock);
    return NextLocked();
}

BYTE GetRandomBYTE()
{
    std::lock_guard<std::mutex> hold(g_randomLock);
    // Keeps the low eight bits of one 32-bit draw.
    return static_cast<BYTE>(NextLocked() & 0xFFu);
}
