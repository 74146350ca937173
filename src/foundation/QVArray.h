// The ordered array of the object model. It holds one reference to each
// element per slot that holds it (an object may stand in several slots) and
// gives them back when it drops them.
//
// Ownership: the constructors and copy() give an owned array (retain count
// 1); subarrayWithRange returns an autoreleased one. Elements handed out by
// objectAtIndex and friends are borrowed, not retained.
//
// One array is used by one thread at a time.
#pragma once

#include "foundation/QVObject.h"

#include <cstddef>
#include <cstdint>

namespace qv {

class QVArray : public QVObject {
public:
    // qsort-style comparison: receives pointers to two element pointers
    // (QVObject* const*).
    using CompareFunction = int (*)(const void* left, const void* right);

    // Empty, with room for 8 elements.
    QVArray();
    // The source's elements (each retained) and capacity; a null source gives
    // an empty array.
    explicit QVArray(const QVArray* source);
    ~QVArray() override;

    QVArray* copy() const override;
    const char* staticClassName() const override;

    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }

    // Null for an index outside 0..count-1 (or an empty array).
    QVObject* objectAtIndex(int32_t index) const
    {
        return index >= 0 && index < m_count ? m_items[index] : nullptr;
    }
    QVObject* firstObject() const { return objectAtIndex(0); }
    QVObject* lastObject() const { return objectAtIndex(m_count - 1); }
    // Autoreleased array of the elements start .. start + length - 1 that exist.
    QVArray* subarrayWithRange(int32_t start, int32_t length) const;

    // Index of the first slot holding `object`; with byValue, failing that,
    // the first QVString of equal text (for a QVString) or QVNumber of equal
    // value (for a QVNumber). -1 when absent or for null.
    int32_t indexOfObject(const QVObject* object, bool byValue = false) const;

    // Appends the object, retained; null is ignored.
    void addObject(QVObject* object);
    void addObject(std::nullptr_t) {}
    // Appends a new QVString of the text (the array its only owner); nothing
    // for null or empty text.
    void addObject(const char* text);
    // Append a new QVNumber of the integer, bool or double kind.
    void addObject(int32_t value);
    void addObject(bool value);
    void addObject(double value);
    // Appends every element of `other`, in order, retained.
    void addObjectsFromArray(const QVArray* other);

    // Removes every element that indexOfObject(object, byValue) finds.
    void removeObject(QVObject* object, bool byValue = false, bool shrink = false);
    // Drops the element at index and closes the gap; with shrink, halves the
    // block when at least half of it is free. False (nothing changes) for an
    // index outside 0..count-1.
    bool removeObjectAtIndex(int32_t index, bool shrink = false);
    // Removes every element that is identical to an element of `other`; true
    // when anything was removed.
    bool removeObjectsInArray(const QVArray* other);
    // Drops every element and starts again with room for 8; false (nothing
    // changes) when the array is empty.
    bool removeAllObjects();

    // Sorts in place with qsort (equal elements may change order).
    void sortUsingFunction(CompareFunction compare);
    void reverse();

private:
    // Slots an array holds within itself before it needs a block of its own:
    // most arrays of the model stay this small.
    static constexpr int32_t kInlineSlots = 8;

    void growToHold(int64_t needed);
    void shrinkIfHalfFree();
    // Makes room for exactly `capacity` slots, keeping the elements.
    void setCapacity(int64_t capacity);
    bool usesInlineSlots() const { return m_items == m_inlineSlots; }

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    QVObject** m_items = m_inlineSlots;
    QVObject* m_inlineSlots[kInlineSlots];
};

} // namespace qv

namespace qv {

// The shared list of the 54 currency texts (QVString objects in the order of
// qv_currencySymbolTexts), built on the first call from any thread and kept
// for the life of the process. The caller neither retains nor releases it,
// and nobody may change it.
QVArray* qv_currencySymbols();

// The number of elements; 0 for no array.
inline int32_t qv_countOf(const QVArray* array)
{
    return array ? array->count() : 0;
}

} // namespace qv
