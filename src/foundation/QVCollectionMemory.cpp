#include "foundation/QVCollectionMemory.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qv {

namespace {

[[noreturn]] void fail(const char* message)
{
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::exit(1);
}

} // namespace

void* qv_reallocSlotsChecked(void* block, int64_t slots, size_t slotSize, int64_t maxSlots)
{
    if (slots < 0 || slots > maxSlots)
        fail("Bogus memory allocation size\n");
    if (slotSize != 0 &&
        static_cast<uint64_t>(slots) > std::numeric_limits<size_t>::max() / slotSize)
        fail("Invalid memory allocation size\n");
    size_t bytes = static_cast<size_t>(slots) * slotSize;
    void* result = std::realloc(block, bytes ? bytes : 1);
    if (!result)
        fail("Out of memory\n");
    return result;
}

} // namespace qv
