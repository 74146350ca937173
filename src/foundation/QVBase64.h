// Streaming base64 encoder (standard alphabet, "=" padding, optional line
// breaks). An encoding is fed in any number of chunks and then finished.
//
// The state lives in a record owned by the caller, one record per encoding,
// so concurrent encodings on different threads never share anything.
#pragma once

#include <cstdint>

namespace qv {

struct QVBase64State {
    int step = 0;            // 0, 1 or 2: bytes of the current 3-byte group consumed
    uint8_t pendingBits = 0; // the already known part of the next output character
    int charsOnLine = 0;     // characters written on the current line
    int lineLength = 0;      // characters per line; 0 means no line breaks
};

// Zeroes the state; set lineLength afterwards to get line breaks.
void qv_base64_init(QVBase64State* state);

// Encodes `length` bytes of `input` into `output`, continuing from `state`.
// Returns the number of characters written; the output is not terminated.
// Room needed: 4/3 of the input plus line breaks (one per lineLength chars).
int qv_base64_encode_chunk(QVBase64State* state, const uint8_t* input, int length,
                           char* output);

// Writes the pending character and padding (and a final line feed when
// lineLength is not 0). Returns the number of characters written (at most 6).
// The state is left as it is; zero it before the next encoding.
int qv_base64_encode_finish(QVBase64State* state, char* output);

// Room that encoding `length` bytes at once (chunk plus finish) can need.
int64_t qv_base64_encoded_capacity(int64_t length, int lineLength);

} // namespace qv
