// A map from string keys to objects, kept as a list of pairs in insertion
// order (removing a pair moves the last pair into its place). Keys compare by
// their bytes. The dictionary holds one reference to every key and value.
//
// Ownership: the constructor and copy() give an owned dictionary; allKeys and
// allValues return autoreleased arrays; lookups lend their results.
//
// A dictionary of many pairs keeps an index of its keys beside the pairs, so
// a lookup takes about the same time for any size; only changes build it,
// so a dictionary that no one changes may be read from several threads.
//
// One dictionary is changed by one thread at a time.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace qv {

class QVArray;
class QVString;

struct QVDictionaryPair {
    QVString* key = nullptr;
    QVObject* value = nullptr;
};

class QVDictionary : public QVObject {
public:
    using Enumerator = std::function<void(QVString* key, QVObject* value, bool* stop)>;

    QVDictionary();
    ~QVDictionary() override;

    // Same pairs; keys and values retained, not copied.
    QVDictionary* copy() const override;
    const char* staticClassName() const override;

    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }

    QVObject* objectForKey(const QVString* key) const;
    QVObject* objectForCKey(const char* key) const;
    // Stores value under a new key made from the text; a null value removes
    // the key. An existing pair takes the new key object and value.
    void setObjectForKey(QVObject* value, const char* key);
    // setObjectForKey with a new QVString of `value`.
    void setStringForKey(const char* value, const char* key);
    // Removes the first pair with that key; nothing when there is none.
    void removeObjectForKey(const QVString* key);
    // Appends without looking the key up; both retained.
    void addPair(QVString* key, QVObject* value);
    // The last pair with that key, or null. The pointer is valid until the
    // next change of the dictionary.
    QVDictionaryPair* pairForKey(const QVString* key) const;

    QVArray* allKeys() const;
    QVArray* allValues() const;
    // Calls `callback` for every pair with a key and a value, in pair order,
    // until it sets *stop.
    void enumerateKeysAndObjects(const Enumerator& callback) const;

private:
    // Pairs from which on the index is kept.
    static constexpr int32_t kIndexedCount = 32;

    // The slot of a key's pair, while a pair's key is the key of no other
    // pair (addPair may store a key twice: then the dictionary goes back to
    // searching its pairs, as small ones always do).
    using Index = std::unordered_map<std::string, int32_t>;

    // Makes the index when the dictionary has grown to need one.
    void indexIfLarge();
    void dropIndex();

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    QVDictionaryPair* m_pairs = nullptr;
    std::unique_ptr<Index> m_index;
    // A key was stored twice: no index from then on.
    bool m_repeatedKey = false;
};

} // namespace qv
