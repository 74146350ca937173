/*
 * Keeps an ordered list of retained object pointers, first in eight slots inside the array itself
 * and, once those are too few, in a heap block. Adding grows the capacity by doubling, and
 * setCapacity moves the pointers between the two places; removing closes the gap and can give half
 * of the room back. Dropped elements can run destructors that call back into the array, so the
 * removing methods settle the count and the slots before they release. The last functions split a
 * string into an array and match a text's start against a shared currency list that is built once.
 */
#include "foundation/QVArray.h"

#include "foundation/QVCString.h"
#include "foundation/QVCollectionMemory.h"
#include "foundation/QVNumber.h"
#include "foundation/QVString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace qv {

namespace {

// Equal to kInlineSlots, so a new array allocates nothing. removeAllObjects relies on this too
// when it pairs the inline slots with this capacity.
constexpr int32_t kInitialCapacity = 8;

QVObject** reallocateSlots(QVObject** block, int64_t slots)
{
    return static_cast<QVObject**>(
        qv_reallocSlotsChecked(block, slots, sizeof(QVObject*), kQVArrayMaxSlots));
}

// An element that IsDestroy reports is left alone instead of being released again.
void releaseElement(QVObject* object)
{
    if (!QVObject::IsDestroy(object))
        object->release(true);
}

} // namespace

QVArray::QVArray()
{
    qv_log("QVArray::QVArray()");
    setCapacity(kInitialCapacity);
}

QVArray::QVArray(const QVArray* source)
{
    if (!source || !source->m_items || source->m_capacity <= 0) {
        setCapacity(kInitialCapacity);
        return;
    }
    // m_count is still 0 here, so setCapacity copies nothing out of the unset inline slots. Taking
    // the source's capacity gives the loop below room for every element without growing.
    setCapacity(source->m_capacity);
    for (int32_t i = 0; i < source->m_count; ++i)
        m_items[i] = qv_retain(source->m_items[i]);
    m_count = source->m_count;
}

QVArray::~QVArray()
{
    qv_log("QVArray::~QVArray()");
    for (int32_t i = 0; i < m_count; ++i) {
        qv_log("Array[%d / %d]->release()", i, m_count);
        releaseElement(m_items[i]);
    }
    // The inline slots are part of the object itself; only a block from reallocateSlots may be
    // freed.
    if (!usesInlineSlots())
        std::free(m_items);
    m_items = nullptr;
    m_count = 0;
}

QVArray* QVArray::copy() const
{
    return new QVArray(this);
}

const char* QVArray::staticClassName() const
{
    return "QVArray";
}

QVArray* QVArray::subarrayWithRange(int32_t start, int32_t length) const
{
    QVArray* result = new QVArray();
    // Summed in 64 bits, so a large length cannot overflow. A negative start still counts towards
    // the range: start -2 and length 5 give end 3, hence elements 0 to 2.
    int64_t end = static_cast<int64_t>(start) + std::max<int32_t>(length, 0);
    for (int64_t i = std::max<int32_t>(start, 0); i < end && i < m_count; ++i)
        result->addObject(m_items[i]);
    result->autorelease();
    return result;
}

int32_t QVArray::indexOfObject(const QVObject* object, bool byValue) const
{
    qv_log("QVArray::indexOfObject()");
    if (!object)
        return -1;
    // Identity is tried over the whole array first, so the same object in a late slot wins over an
    // equal one in an earlier slot.
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_items[i] == object)
            return i;
    }
    if (!byValue)
        return -1;
    if (object->isMemberOfClass(typeid(QVString))) {
        const auto* text = static_cast<const QVString*>(object);
        for (int32_t i = 0; i < m_count; ++i) {
            if (m_items[i]->isMemberOfClass(typeid(QVString)) &&
                static_cast<const QVString*>(m_items[i])->isEqualToString(text))
                return i;
        }
    } else if (object->isMemberOfClass(typeid(QVNumber))) {
        // Numbers are compared by doubleValue() alone, not by their kind. A NaN equals nothing, so
        // it is found by identity only.
        double value = static_cast<const QVNumber*>(object)->doubleValue();
        for (int32_t i = 0; i < m_count; ++i) {
            if (m_items[i]->isMemberOfClass(typeid(QVNumber)) &&
                static_cast<const QVNumber*>(m_items[i])->doubleValue() == value)
                return i;
        }
    }
    return -1;
}

void QVArray::growToHold(int64_t needed)
{
    if (needed <= m_capacity)
        return;
    // Starts from at least 1, because doubling 0 would never end. With capacity 8 and 20 slots
    // needed the loop goes 16, 32.
    int64_t capacity = std::max<int64_t>(m_capacity, 1);
    while (capacity < needed)
        capacity *= 2;
    setCapacity(capacity);
}

void QVArray::shrinkIfHalfFree()
{
    // Free room of at least half guarantees that the elements fit afterwards: capacity 16 with 8
    // elements becomes 8, with 9 it stays 16, and 9 with 5 becomes 5. One call halves once at
    // most, however empty the array is.
    if (m_capacity - m_count < m_capacity / 2 || m_capacity / 2 == 0)
        return;
    setCapacity(m_capacity - m_capacity / 2);
}

// The capacity must not be below m_count, since the copies below move m_count pointers. It may be
// below eight; the elements then stay in the inline slots and m_capacity is just the smaller
// number.
void QVArray::setCapacity(int64_t capacity)
{
    if (capacity <= kInlineSlots) {
        if (!usesInlineSlots()) {
            // m_count <= capacity: shrinking never drops elements.
            std::memcpy(m_inlineSlots, m_items, static_cast<size_t>(m_count) * sizeof(QVObject*));
            std::free(m_items);
            m_items = m_inlineSlots;
        }
    } else if (usesInlineSlots()) {
        // The inline slots are no heap block and cannot be reallocated, so a new block is
        // requested and the pointers are copied over.
        QVObject** block = reallocateSlots(nullptr, capacity);
        std::memcpy(block, m_inlineSlots, static_cast<size_t>(m_count) * sizeof(QVObject*));
        m_items = block;
    } else {
        m_items = reallocateSlots(m_items, capacity);
    }
    m_capacity = static_cast<int32_t>(capacity);
}

void QVArray::addObject(QVObject* object)
{
    qv_log("QVArray::addObject()");
    if (!object)
        return;
    growToHold(static_cast<int64_t>(m_count) + 1);
    m_items[m_count++] = object->retain();
}

void QVArray::addObject(const char* text)
{
    qv_log("QVArray::addObject()-Char*");
    if (!text || !*text)
        return;
    QVString* string = new QVString(-1, text);
    addObject(string);
    // The array holds its own reference by now; without this the one from new would never be given
    // back.
    string->release();
}

void QVArray::addObject(int32_t value)
{
    qv_log("QVArray::addObject()-Int");
    QVNumber* number = new QVNumber(QVNumber::kInteger, value);
    addObject(number);
    number->release();
}

void QVArray::addObject(bool value)
{
    qv_log("QVArray::addObject()-Int");
    QVNumber* number = new QVNumber(QVNumber::kBool, value ? 1.0 : 0.0);
    addObject(number);
    number->release();
}

void QVArray::addObject(double value)
{
    qv_log("QVArray::addObject()-double");
    QVNumber* number = new QVNumber(QVNumber::kDouble, value);
    addObject(number);
    number->release();
}

void QVArray::addObjectsFromArray(const QVArray* other)
{
    if (!other || other->m_count == 0)
        return;
    int32_t otherCount = other->m_count; // stays right when other is this
    // Growing can move the block. The loop reads other->m_items afresh in each step, so it also
    // works when other is this array.
    growToHold(static_cast<int64_t>(m_count) + otherCount);
    for (int32_t i = 0; i < otherCount; ++i)
        m_items[m_count++] = other->m_items[i]->retain();
}

void QVArray::removeObject(QVObject* object, bool byValue, bool shrink)
{
    if (!object)
        return;
    // The array may hold the only references to `object`: keep it alive
    // while it is still being compared.
    object->retain();
    // The search starts over after each removal, because the later elements have moved down and a
    // destructor may have changed the array.
    for (int32_t index = indexOfObject(object, byValue); index >= 0;
         index = indexOfObject(object, byValue))
        removeObjectAtIndex(index, shrink);
    object->release();
}

bool QVArray::removeObjectAtIndex(int32_t index, bool shrink)
{
    qv_log("QVArray::removeObjectAtIndex:%d", index);
    if (m_count == 0 || index < 0 || index >= m_count)
        return false;
    QVObject* object = m_items[index];
    // The two ranges overlap, hence memmove. Removing index 1 of 5 moves 5 - 1 - 1 = 3 pointers.
    std::memmove(m_items + index, m_items + index + 1,
                 static_cast<size_t>(m_count - index - 1) * sizeof(QVObject*));
    --m_count;
    if (shrink)
        shrinkIfHalfFree();
    // Released last: its destructor may reach this array again.
    releaseElement(object);
    return true;
}

bool QVArray::removeObjectsInArray(const QVArray* other)
{
    if (!other || other->m_count == 0 || m_count == 0)
        return false;
    if (other == this)
        return removeAllObjects();
    // A long list is looked up in a sorted copy of its elements: an element
    // removed is one the list still holds, so no removal destroys anything
    // that could change the list meanwhile.
    constexpr int32_t kSortedLookupFrom = 16;
    // Stays empty for a short list, which tells the loop below to compare one by one. std::less
    // gives unrelated pointers a total order, which a plain < does not promise.
    std::vector<const QVObject*> sorted;
    if (other->m_count >= kSortedLookupFrom) {
        sorted.assign(other->m_items, other->m_items + other->m_count);
        std::sort(sorted.begin(), sorted.end(), std::less<const QVObject*>());
    }
    bool removed = false;
    // Runs from the end, so a removal shifts only elements that were already checked.
    for (int32_t i = m_count - 1; i >= 0; --i) {
        if (i >= m_count)
            continue; // a destructor shortened the array meanwhile
        QVObject* element = m_items[i];
        bool listed = false;
        if (!sorted.empty())
            listed = std::binary_search(sorted.begin(), sorted.end(), element, std::less<const QVObject*>());
        else
            for (int32_t j = 0; j < other->m_count && !listed; ++j)
                listed = other->m_items[j] == element;
        if (listed)
            removed = removeObjectAtIndex(i, false) || removed;
    }
    // The removals above leave the capacity alone, so the block is resized once at most for the
    // whole list.
    shrinkIfHalfFree();
    return removed;
}

bool QVArray::removeAllObjects()
{
    qv_log("QVArray::removeAllObjects:%d", m_count);
    if (m_count == 0)
        return false;
    // Detach first: element destructors may reach this array again.
    QVObject* inlineCopy[kInlineSlots];
    QVObject** items = m_items;
    const int32_t count = m_count;
    if (usesInlineSlots()) {
        std::memcpy(inlineCopy, m_inlineSlots, static_cast<size_t>(count) * sizeof(QVObject*));
        items = inlineCopy;
    }
    // From here on this is a valid empty array that can take new elements, while the old ones are
    // released from the copy or the detached block.
    m_items = m_inlineSlots;
    m_capacity = kInitialCapacity;
    m_count = 0;
    for (int32_t i = 0; i < count; ++i)
        releaseElement(items[i]);
    if (items != inlineCopy)
        std::free(items);
    return true;
}

void QVArray::sortUsingFunction(CompareFunction compare)
{
    // qsort works directly on m_items, so the comparison must not add or remove elements.
    if (compare && m_count > 1)
        std::qsort(m_items, static_cast<size_t>(m_count), sizeof(QVObject*), compare);
}

void QVArray::reverse()
{
    std::reverse(m_items, m_items + m_count);
}

// ---------------------------------------------------------------------------
// The string operations that build or read arrays of strings.

QVArray* QVString::componentsSeparatedByString(const QVString* separator) const
{
    QVArray* parts = new QVArray();
    parts->autorelease();
    const char* needle = separator ? separator->bytes : nullptr;
    if (!needle || separator->length <= 0 || !*needle) {
        // Without a usable separator the only part is this string itself, not a copy.
        parts->addObject(const_cast<QVString*>(this));
        return parts;
    }
    const int needleLength = static_cast<int>(std::strlen(needle));
    int position = 0;
    // For "a,b" and "," the search from 0 finds 1, cuts one byte from 0 and goes on at 2; the rest
    // from there is the last part.
    while (position <= length - needleLength) {
        QVRange found;
        rangeOfCString(&found, needle, position);
        if (found.location < 0)
            break;
        parts->addObject(byteSubstring(position, found.location - position));
        position = found.location + needleLength;
    }
    parts->addObject(byteSubstring(position, -1));
    return parts;
}

QVString* QVString::currencyPrefix() const
{
    // A text of a single byte has no prefix, not even "$" alone. The first-byte test spares most
    // texts the walk through the list.
    if (!bytes || length <= 1 || !qv_currencyTextMayStartWith(bytes[0]))
        return nullptr;
    QVArray* symbols = qv_currencySymbols();
    for (int32_t i = 0; i < symbols->count(); ++i) {
        auto* symbol = static_cast<QVString*>(symbols->objectAtIndex(i));
        if (symbol->length > 0 && symbol->length <= length &&
            std::memcmp(bytes, symbol->bytes, static_cast<size_t>(symbol->length)) == 0)
            return symbol;
    }
    return nullptr;
}

QVArray* qv_currencySymbols()
{
    static std::once_flag once;
    static QVArray* symbols = nullptr;
    // Threads that arrive during the first call wait here, and the pointer is set only once the
    // list is full.
    std::call_once(once, [] {
        auto* list = new QVArray();
        for (const char* text : qv_currencySymbolTexts)
            list->addObject(text);
        symbols = list;
    });
    return symbols;
}

} // namespace qv
