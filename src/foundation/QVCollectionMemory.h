// Checked (re)allocation of the slot blocks of the collections. A bad size or
// an exhausted heap is fatal: the message goes to stderr and the process ends
// with exit code 1, so callers never see a failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Largest slot counts of the array and of the dictionary's pairs.
constexpr int64_t kQVArrayMaxSlots = 0x1FFFFFFE;
constexpr int64_t kQVDictionaryMaxSlots = 0xFFFFFFE;

// realloc(block, slots × slotSize) with the limits above.
void* qv_reallocSlotsChecked(void* block, int64_t slots, size_t slotSize, int64_t maxSlots);

} // namespace qv
