// Checked (re)allocation of the slot blocks of the collections. A bad size
// throws std::bad_array_new_length and an exhausted heap std::bad_alloc, as
// new does: the page being converted fails and the others go on (the block
// passed in is left as it was).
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
