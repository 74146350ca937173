/*
 * Encodes bytes as base64 text in chunks of any size. Each input byte completes one output
 * character and leaves bits for the next, and the state carries these bits, the place in the
 * three-byte group and the line position from call to call. Finishing writes what is left and the
 * padding.
 */
#include "foundation/QVBase64.h"

namespace qv {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes one character, preceded by a line feed when the line is full.
inline char* putChar(QVBase64State* state, char* out, char c)
{
    // The break comes before the character that no longer fits, so a line that is exactly full
    // gets none until more follows.
    if (state->lineLength != 0 && state->charsOnLine >= state->lineLength) {
        *out++ = '\n';
        state->charsOnLine = 0;
    }
    *out++ = c;
    state->charsOnLine++;
    return out;
}

} // namespace

void qv_base64_init(QVBase64State* state)
{
    *state = QVBase64State{};
}

int qv_base64_encode_chunk(QVBase64State* state, const uint8_t* input, int length, char* output)
{
    char* out = output;
    int step = state->step;
    uint8_t pending = state->pendingBits;
    for (int i = 0; i < length; ++i) {
        const uint8_t byte = input[i];
        // "Man" gives 19 "T" with 16 pending, 16|6 = 22 "W" with 4 pending, then 4|1 = 5 "F" and
        // 46 "u".
        switch (step) {
        case 0:
            out = putChar(state, out, kAlphabet[byte >> 2]);
            pending = static_cast<uint8_t>((byte & 0x03) << 4);
            step = 1;
            break;
        case 1:
            out = putChar(state, out, kAlphabet[pending | (byte >> 4)]);
            pending = static_cast<uint8_t>((byte & 0x0F) << 2);
            step = 2;
            break;
        default:
            out = putChar(state, out, kAlphabet[pending | (byte >> 6)]);
            out = putChar(state, out, kAlphabet[byte & 0x3F]);
            pending = 0;
            step = 0;
            break;
        }
    }
    state->step = step;
    state->pendingBits = pending;
    return static_cast<int>(out - output);
}

int qv_base64_encode_finish(QVBase64State* state, char* output)
{
    char* out = output;
    // One byte over: "M" left 16 pending, which gives "TQ==".
    if (state->step == 1) {
        out = putChar(state, out, kAlphabet[state->pendingBits]);
        out = putChar(state, out, '=');
        out = putChar(state, out, '=');
    } else if (state->step == 2) {
        out = putChar(state, out, kAlphabet[state->pendingBits]);
        out = putChar(state, out, '=');
    }
    if (state->lineLength != 0)
        *out++ = '\n';
    return static_cast<int>(out - output);
}

int64_t qv_base64_encoded_capacity(int64_t length, int lineLength)
{
    if (length < 0)
        return 0;
    // Rounds up to whole groups: 4 bytes give 8 characters, and with lines of 4 there are 3 breaks
    // and 1 spare, 12 in all.
    const int64_t chars = (length + 2) / 3 * 4;
    const int64_t breaks = lineLength > 0 ? chars / lineLength + 1 : 0;
    return chars + breaks + 1;
}

} // namespace qv
