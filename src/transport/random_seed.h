// A small process-wide source of pseudo-random 32-bit values: MT19937 (the 1998
// generator with linear seeding by 69069), seeded from the clock's milliseconds on
// first use. It is NOT a security generator: it has only 1000 possible seeds. Nothing
// that must be unpredictable may use it (those use getrandom); the SSL library seeds
// itself from the operating system.
#pragma once

#include "platform/system/win_types.h"

class CMersenneTwister {
public:
    static constexpr int kStateWords = 624;

    // Index 624 and a zero state: a value drawn before seeding comes from the zeros.
    CMersenneTwister() = default;
    explicit CMersenneTwister(DWORD seed) { SetSeed(seed); }
    // Copies kStateWords words.
    explicit CMersenneTwister(const DWORD* state) { SetSeed(state); }

    // Linear seeding: state[i] = 69069 * state[i - 1] (mod 2^32).
    void SetSeed(DWORD seed);
    // Takes kStateWords words as the state; the next output regenerates first.
    void SetSeed(const DWORD* state);
    DWORD GetDWORD();

private:
    void Regenerate();

    DWORD m_state[kStateWords] = {};
    int m_index = kStateWords;
};

// Seeds the process's generator from the clock's millisecond part; returns 0.
int InitRandom();
// The next value of the process's generator (seeded on first use); any thread.
DWORD GetRandomDWORD();
BYTE GetRandomBYTE();
