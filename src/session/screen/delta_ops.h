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

// How far a run has come: the input offset and write position after the last whole
// token used, the rows done and the bytes charged to the current row. A later run over
// a longer stream (or, with the input offset rebased, over what follows) resumes there.
struct DeltaCursor {
    size_t input = 0;
    int64_t position = 0;
    int rowsDone = 0;
    uint64_t charged = 0;
    bool started = false;
};

// What a run does with the tokens: only check them; write them, the stream being all
// there is (a literal cut by its end lands as far as it goes); or write them as they
// arrive (a token whose operands are not all there waits for the next run).
enum class DeltaPass { Check, Write, Stream };

inline constexpr int kDeltaMalformed = -1;
// The longest token: {13, 255} and its 1020 literal bytes.
inline constexpr size_t kDeltaMaxTokenBytes = 2 + 4 * 255;

// Bytes of the token that starts {op, n}, its operands included.
size_t DeltaTokenBytes(unsigned char op, unsigned char n);

// Runs the stream's whole tokens from the cursor on. Returns the rows done in all (the
// cursor's count), or kDeltaMalformed: a start outside the image, a row charged beyond
// its row bytes, or an operation that would leave the image.
int RunDeltaOps(const unsigned char* ops, size_t length, const DeltaTarget& target, DeltaPass pass,
                DeltaCursor& cursor);
