/*
 * Keeps the pairs in one growing array whose slots 0 to m_count - 1 are in use. Once there are 32
 * pairs, a hash index from key bytes to slot number is kept beside it. Lookups go through
 * pairForKey, which uses the index when there is one and otherwise scans. Each change of a slot
 * must therefore be matched in the index, or lookups would return the wrong pair.
 */
#include "foundation/QVDictionary.h"

#include "foundation/QVArray.h"
#include "foundation/QVCollectionMemory.h"
#include "foundation/QVString.h"

#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

// Lengths are compared first, so memcmp stays inside both keys and a null byte within a key
// counts. Two empty keys are equal even if one has no bytes.
bool sameKey(const QVString* a, const QVString* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->length != b->length)
        return false;
    if (a->length == 0)
        return true;
    return a->bytes && b->bytes &&
           std::memcmp(a->bytes, b->bytes, static_cast<size_t>(a->length)) == 0;
}

std::string keyText(const QVString* key)
{
    return key->length > 0 && key->bytes ? std::string(key->bytes, static_cast<size_t>(key->length)) : std::string();
}

} // namespace

QVDictionary::QVDictionary() = default;

// Runs after pairs are added or copied. A null or repeated key can't be indexed; the flag then
// stops later additions from trying again, even after the repeated pair is removed. The index is
// built aside and moved in only when complete.
void QVDictionary::indexIfLarge()
{
    if (m_index || m_repeatedKey || m_count < kIndexedCount)
        return;
    auto index = std::make_unique<Index>();
    index->reserve(static_cast<size_t>(m_count) * 2);
    for (int32_t i = 0; i < m_count; ++i) {
        if (!m_pairs[i].key || !index->emplace(keyText(m_pairs[i].key), i).second) {
            m_repeatedKey = true;
            return;
        }
    }
    m_index = std::move(index);
}

void QVDictionary::dropIndex()
{
    m_index.reset();
}

QVDictionary::~QVDictionary()
{
    for (int32_t i = 0; i < m_count; ++i) {
        qv_release(m_pairs[i].key);
        qv_release(m_pairs[i].value);
    }
    std::free(m_pairs);
    m_pairs = nullptr;
    m_count = 0;
}

QVDictionary* QVDictionary::copy() const
{
    auto* result = new QVDictionary();
    if (m_count > 0) {
        result->m_pairs = static_cast<QVDictionaryPair*>(qv_reallocSlotsChecked(
            nullptr, m_count, sizeof(QVDictionaryPair), kQVDictionaryMaxSlots));
        for (int32_t i = 0; i < m_count; ++i) {
            result->m_pairs[i].key = qv_retain(m_pairs[i].key);
            result->m_pairs[i].value = qv_retain(m_pairs[i].value);
        }
        result->m_capacity = m_count;
        result->m_count = m_count;
        // Set together with the count before indexIfLarge, which reads both. The capacity is
        // exactly the count, so the next addPair has to grow the array.
        result->m_repeatedKey = m_repeatedKey;
        result->indexIfLarge();
    }
    return result;
}

const char* QVDictionary::staticClassName() const
{
    return "QVDictionary";
}

QVDictionaryPair* QVDictionary::pairForKey(const QVString* key) const
{
    if (!key)
        return nullptr;
    if (m_index) {
        const auto found = m_index->find(keyText(key));
        return found == m_index->end() ? nullptr : &m_pairs[found->second];
    }
    // Searches from the end, so of several pairs with the same key the one in the highest slot
    // wins.
    for (int32_t i = m_count - 1; i >= 0; --i) {
        const QVString* candidate = m_pairs[i].key;
        if (candidate && (candidate->isEqual(key) || sameKey(candidate, key)))
            return &m_pairs[i];
    }
    return nullptr;
}

QVObject* QVDictionary::objectForKey(const QVString* key) const
{
    QVDictionaryPair* pair = pairForKey(key);
    return pair ? pair->value : nullptr;
}

QVObject* QVDictionary::objectForCKey(const char* key) const
{
    if (!key)
        return nullptr;
    QVString probe(-1, key);
    return objectForKey(&probe);
}

void QVDictionary::setObjectForKey(QVObject* value, const char* key)
{
    if (!key)
        return;
    QVString* keyString = new QVString(-1, key);
    if (!value) {
        removeObjectForKey(keyString);
        keyString->release();
        return;
    }
    // The new key has the same text, so its slot and index entry stay right. The new value is
    // retained before the old one is released, because both may be the same object.
    if (QVDictionaryPair* pair = pairForKey(keyString)) {
        QVString* oldKey = pair->key;
        QVObject* oldValue = pair->value;
        pair->key = keyString; // takes over the reference from new
        pair->value = value->retain();
        qv_release(oldKey);
        qv_release(oldValue);
        return;
    }
    addPair(keyString, value);
    keyString->release();
}

void QVDictionary::setStringForKey(const char* value, const char* key)
{
    QVString* string = new QVString(-1, value);
    setObjectForKey(string, key);
    string->release();
}

void QVDictionary::removeObjectForKey(const QVString* key)
{
    if (!key)
        return;
    int32_t first = 0;
    if (m_index) {
        const auto found = m_index->find(keyText(key));
        if (found == m_index->end())
            return;
        first = found->second;
        m_index->erase(found);
        // The last pair is about to move into the freed slot: with 40 pairs and slot 5 removed,
        // the last key's entry changes from 39 to 5. When the removed pair is itself the last,
        // this would put the erased key back.
        if (first != m_count - 1)
            (*m_index)[keyText(m_pairs[m_count - 1].key)] = first;
    }
    for (int32_t i = first; i < m_count; ++i) {
        if (!m_pairs[i].key || !sameKey(m_pairs[i].key, key))
            continue;
        QVDictionaryPair removed = m_pairs[i];
        m_pairs[i] = m_pairs[m_count - 1];
        --m_count;
        // Released after the pair is gone: `key` may be the removed key itself.
        qv_release(removed.key);
        qv_release(removed.value);
        return;
    }
}

void QVDictionary::addPair(QVString* key, QVObject* value)
{
    if (m_count == m_capacity) {
        // Grows 8, 16, 32 and so on, doubling in 64 bits so the product can't overflow before it
        // is passed on with the slot limit.
        int64_t capacity = m_capacity == 0 ? 8 : static_cast<int64_t>(m_capacity) * 2;
        m_pairs = static_cast<QVDictionaryPair*>(qv_reallocSlotsChecked(
            m_pairs, capacity, sizeof(QVDictionaryPair), kQVDictionaryMaxSlots));
        m_capacity = static_cast<int32_t>(capacity);
    }
    m_pairs[m_count].key = qv_retain(key);
    m_pairs[m_count].value = qv_retain(value);
    ++m_count;
    // On a repeated key the index would keep pointing to the earlier slot, while lookups must
    // return the later pair, so the dictionary goes back to scanning.
    if (m_index && (!key || !m_index->emplace(keyText(key), m_count - 1).second)) {
        m_repeatedKey = true;
        dropIndex();
    }
    indexIfLarge();
}

QVArray* QVDictionary::allKeys() const
{
    auto* keys = new QVArray();
    for (int32_t i = 0; i < m_count; ++i)
        keys->addObject(static_cast<QVObject*>(m_pairs[i].key));
    keys->autorelease();
    return keys;
}

QVArray* QVDictionary::allValues() const
{
    auto* values = new QVArray();
    for (int32_t i = 0; i < m_count; ++i)
        values->addObject(m_pairs[i].value);
    values->autorelease();
    return values;
}

void QVDictionary::enumerateKeysAndObjects(const Enumerator& callback) const
{
    if (!callback)
        return;
    bool stop = false;
    // The callback must not change the dictionary: removing the current pair would move the last
    // one into a slot already passed, and it would be skipped.
    for (int32_t i = 0; i < m_count && !stop; ++i) {
        if (m_pairs[i].key && m_pairs[i].value)
            callback(m_pairs[i].key, m_pairs[i].value, &stop);
    }
}

} // namespace qv
