// The delta operation stream: byte operations that rewrite a rectangle of the screen
// image row by row, from the rectangle's bottom row upward (the image's memory order).
// Each row is a sequence of tokens {operation, count n} with their operands; a row ends
// when the bytes charged to it reach the rectangle's row bytes.
//
//   1  skip n bytes              2  swap n bytes with the back buffer
//   3  n literal bytes           4  one byte written n times
//   5  2-byte pixel n times      6  3-byte pixel n times      7  4-byte pixel n times
//   10 skip 4n bytes             12 swap 4n bytes             13 4n literal bytes
//   other: n bytes charged, the position stays
//
// With a back buffer every byte that 3 to 7 and 13 overwrite is saved at the same offset
// there first, so 2 and 12 can swap the old content back.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the operations write: the rectangle's geometry inside the screen image.
struct DeltaTarget {
    unsigned char* image = nullptr;
    uint64_t imageBytes = 0;       // stride x height
    unsigned char* back = nullptr;  // null: no back buffer (2 and 12 only move)
    int64_t start = 0;              // offset of the rectangle's bottom row
    uint64_t stride = 0;
    uint64_t rowBytes = 0;
    int rows = 0;
};

// How far a run has come: the input offset and the write position at the start of the
// first row not yet done. A later run over a longer stream resumes there.
struct DeltaCursor {
    size_t input = 0;
    int64_t position = 0;
    int rowsDone = 0;
    bool started = false;
};

inline constexpr int kDeltaMalformed = -1;

// Runs the stream's whole rows from the cursor on; writes only with `write`. Returns the
// rows done in all (the cursor's count), or kDeltaMalformed: a start outside the image,
// a row charged beyond its row bytes, or an operation that would leave the image.
int RunDeltaOps(const unsigned char* ops, size_t length, const DeltaTarget& target, bool write,
                DeltaCursor& cursor);
