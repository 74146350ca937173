/*
 * Resizes a slot block, checking the count and the byte product before the heap is touched.
 */
#include "foundation/QVCollectionMemory.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace qv {

void* qv_reallocSlotsChecked(void* block, int64_t slots, size_t slotSize, int64_t maxSlots)
{
    if (slots < 0 || slots > maxSlots)
        throw std::bad_array_new_length();
    if (slotSize != 0 &&
        static_cast<uint64_t>(slots) > std::numeric_limits<size_t>::max() / slotSize)
        throw std::bad_array_new_length();
    size_t bytes = static_cast<size_t>(slots) * slotSize;
    // Size 0 becomes 1, since realloc may answer 0 with null, which would read as exhaustion.
    void* result = std::realloc(block, bytes ? bytes : 1);
    if (!result)
        throw std::bad_alloc();
    return result;
}

} // namespace qv
