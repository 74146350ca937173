/*
 * Checks the reference-counted containers QVArray and QVDictionary, and the string functions that
 * return arrays or entries of the shared currency list. An object made with new starts with one
 * reference owned by the test, and a container adds one for each place it holds the object, so
 * retain counts and destructor counts show who owns what. Strings made through str() are left to
 * the autorelease scope, which the fixture keeps open for the whole test. Larger cases compare a
 * container with a plain standard-library model of the same operations, order included.
 */
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVNumber.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace qv;

namespace {

// Counts its own destruction so tests see exactly when the last reference goes.
class Tracked : public QVObject {
public:
    explicit Tracked(int* deaths) : m_deaths(deaths) {}
    ~Tracked() override { ++*m_deaths; }

private:
    // Not owned: the counter must outlive the object, so tests declare it before the containers
    // that hold one.
    int* m_deaths;
};

class CollectionsTest : public ::testing::Test {
protected:
    // Opened with the fixture and closed after the test body, so autoreleased objects stay valid
    // throughout a test and must not be released by it.
    QVAutoreleaseScope scope;
};

// Copies the texts out, so the result may outlive the array. The cast is unchecked: every element
// must be a QVString.
std::vector<std::string> texts(const QVArray* array)
{
    std::vector<std::string> result;
    for (int32_t i = 0; i < array->count(); ++i) {
        auto* s = static_cast<QVString*>(array->objectAtIndex(i));
        result.emplace_back(s->bytes ? s->bytes : "");
    }
    return result;
}

// The returned string belongs to the open autorelease scope. That scope accounts for the count of
// 1 seen on strings that no container holds.
QVString* str(const char* text)
{
    return QVString::stringWithCString(text);
}

} // namespace

// ---------------------------------------------------------------------------
// QVArray

TEST_F(CollectionsTest, ArrayGrowsByDoublingAndShrinksByHalves)
{
    QVArray* array = new QVArray();
    EXPECT_EQ(array->capacity(), 8);
    // The first 8 elements fit the initial capacity, and the ninth doubles it to 16.
    for (int i = 0; i < 9; ++i)
        array->addObject(int32_t{i});
    EXPECT_EQ(array->count(), 9);
    EXPECT_EQ(array->capacity(), 16);

    // Halved whenever at least half of the block is free: at count 8 and 4.
    array->removeObjectAtIndex(0, true);
    EXPECT_EQ(array->capacity(), 8);
    for (int i = 0; i < 3; ++i)
        array->removeObjectAtIndex(0, false);
    EXPECT_EQ(array->capacity(), 8);
    array->removeObjectAtIndex(0, true);
    EXPECT_EQ(array->count(), 4);
    EXPECT_EQ(array->capacity(), 4);
    // Five elements have left from the front, 0 to 4, so 5 leads. This shows that the rest
    // survived each move to a smaller block.
    EXPECT_EQ(static_cast<QVNumber*>(array->firstObject())->intValue(), 5);

    array->removeObjectAtIndex(0, true);
    array->removeObjectAtIndex(0, true);
    // Count 3 of 4 keeps the block, while count 2 of 4 halves it.
    EXPECT_EQ(array->capacity(), 2);
    array->removeObjectAtIndex(0, true);
    EXPECT_EQ(array->capacity(), 1);
    EXPECT_EQ(static_cast<QVNumber*>(array->lastObject())->intValue(), 8);
    array->release();
}

TEST_F(CollectionsTest, ArrayRetainsEachSlotAndReleasesWhatItDrops)
{
    int deaths = 0;
    auto* object = new Tracked(&deaths);
    QVArray* array = new QVArray();
    array->addObject(object);
    array->addObject(object);
    // One reference from new and one for each of the two slots: the array does not merge
    // duplicates.
    EXPECT_EQ(object->retainCount(), 3);
    object->release(); // the array is now the only owner, of two slots

    // One call clears both slots, and the second one gives back the last reference. The object
    // pointer must not be used after this.
    array->removeObject(object, true, false); // byValue: compares after removal
    EXPECT_EQ(array->count(), 0);
    EXPECT_EQ(deaths, 1);

    auto* kept = new Tracked(&deaths);
    array->addObject(kept);
    array->release(); // the array's destructor gives back its reference
    // Reading the count after the array has gone is allowed because the test still holds the
    // reference from new.
    EXPECT_EQ(kept->retainCount(), 1);
    EXPECT_EQ(deaths, 1);
    kept->release();
    EXPECT_EQ(deaths, 2);
}

TEST_F(CollectionsTest, ArrayIgnoresNullAndEmptyAndRejectsBadIndexes)
{
    QVArray* array = new QVArray();
    // The casts here and below choose the overload, so that the object and the text version are
    // each tried with null.
    array->addObject(static_cast<QVObject*>(nullptr));
    array->addObject(nullptr);
    array->addObject("");
    array->addObject(static_cast<const char*>(nullptr));
    EXPECT_EQ(array->count(), 0);
    EXPECT_EQ(array->firstObject(), nullptr);
    EXPECT_EQ(array->lastObject(), nullptr);
    EXPECT_FALSE(array->removeObjectAtIndex(0));
    // Returns whether anything was removed, hence false on an empty array and true further down.
    EXPECT_FALSE(array->removeAllObjects());
    EXPECT_EQ(array->capacity(), 8);

    array->addObject("x");
    EXPECT_EQ(array->objectAtIndex(-1), nullptr);
    EXPECT_EQ(array->objectAtIndex(1), nullptr);
    EXPECT_FALSE(array->removeObjectAtIndex(1));
    EXPECT_EQ(array->indexOfObject(nullptr, true), -1);
    EXPECT_TRUE(array->removeAllObjects());
    EXPECT_EQ(array->count(), 0);
    array->release();
}

TEST_F(CollectionsTest, ArrayConvenienceAddsMakeNumbersOfTheirKind)
{
    QVArray* array = new QVArray();
    array->addObject(int32_t{7});
    // Must reach the bool overload: taken as an integer it would still read as 1, so the kind is
    // checked as well as the value.
    array->addObject(true);
    array->addObject(2.5);
    array->addObject("text");
    auto* i = static_cast<QVNumber*>(array->objectAtIndex(0));
    auto* b = static_cast<QVNumber*>(array->objectAtIndex(1));
    auto* d = static_cast<QVNumber*>(array->objectAtIndex(2));
    EXPECT_EQ(i->kind(), QVNumber::kInteger);
    EXPECT_EQ(b->kind(), QVNumber::kBool);
    EXPECT_EQ(b->doubleValue(), 1.0);
    EXPECT_EQ(d->kind(), QVNumber::kDouble);
    EXPECT_EQ(d->doubleValue(), 2.5);
    // Made by the array, owned by it alone.
    EXPECT_EQ(i->retainCount(), 1);
    EXPECT_EQ(array->objectAtIndex(3)->retainCount(), 1);
    EXPECT_TRUE(array->objectAtIndex(3)->isMemberOfClass(typeid(QVString)));
    array->release();
}

TEST_F(CollectionsTest, IndexOfObjectByIdentityAndByValue)
{
    QVArray* array = new QVArray();
    array->addObject(str("alpha"));
    QVNumber* three = new QVNumber(QVNumber::kInteger, 3);
    array->addObject(three);
    // Leaves the array as the sole owner, so the number goes when the array does.
    three->release();

    QVString* alpha = str("alpha");
    EXPECT_EQ(array->indexOfObject(alpha, false), -1); // strings compare by identity
    EXPECT_EQ(array->indexOfObject(alpha, true), 0);
    // The same value in another kind: by value, integer 3 and double 3.0 are equal, by identity
    // they are not.
    QVNumber threeDouble(QVNumber::kDouble, 3.0);
    EXPECT_EQ(array->indexOfObject(&threeDouble, false), -1);
    EXPECT_EQ(array->indexOfObject(&threeDouble, true), 1);
    QVNumber other(QVNumber::kDouble, 3.5);
    // 3.5 must not be cut to 3 and match the stored integer.
    EXPECT_EQ(array->indexOfObject(&other, true), -1);
    EXPECT_EQ(array->indexOfObject(array->objectAtIndex(1)), 1);
    array->release();
}

TEST_F(CollectionsTest, SubarraySkipsIndexesOutsideTheArray)
{
    QVArray* array = new QVArray();
    for (const char* t : {"a", "b", "c", "d", "e"})
        array->addObject(t);
    // The arguments are a start and a length. 2 and 10 ask for indexes 2 to 11, of which 2 to 4
    // exist.
    EXPECT_EQ(texts(array->subarrayWithRange(2, 10)), (std::vector<std::string>{"c", "d", "e"}));
    // Asks for indexes -2 to 1 and gets 0 and 1. The start is not moved up to 0 with the length
    // kept, which would give four elements.
    EXPECT_EQ(texts(array->subarrayWithRange(-2, 4)), (std::vector<std::string>{"a", "b"}));
    // A range wholly past the end gives an empty array, not null.
    EXPECT_EQ(array->subarrayWithRange(5, 1)->count(), 0);
    EXPECT_EQ(array->objectAtIndex(2)->retainCount(), 2); // the subarray holds it
    array->release();
}

TEST_F(CollectionsTest, CopiesAddRemoveInArraySortAndReverse)
{
    QVArray* array = new QVArray();
    for (const char* t : {"d", "a", "c", "b"})
        array->addObject(t);
    // The copy is shallow: it shares the elements and adds a reference to each. The copy itself
    // belongs to the caller, who releases it.
    QVArray* copied = array->copy();
    EXPECT_EQ(copied->retainCount(), 1);
    EXPECT_EQ(copied->objectAtIndex(0), array->objectAtIndex(0));
    EXPECT_EQ(array->objectAtIndex(0)->retainCount(), 2);

    // As with qsort, the comparator receives pointers to the slots, not the elements, so each
    // argument is dereferenced once to reach the string.
    copied->sortUsingFunction([](const void* l, const void* r) {
        auto* a = *static_cast<QVString* const*>(l);
        auto* b = *static_cast<QVString* const*>(r);
        return a->compareCString(b->bytes);
    });
    EXPECT_EQ(texts(copied), (std::vector<std::string>{"a", "b", "c", "d"}));
    copied->reverse();
    EXPECT_EQ(texts(copied), (std::vector<std::string>{"d", "c", "b", "a"}));

    // The source grows while it is read, so the call must stop after the original 4 elements or it
    // would keep appending what it just added.
    copied->addObjectsFromArray(copied); // doubles itself
    EXPECT_EQ(copied->count(), 8);

    QVArray* remove = new QVArray();
    // The original was not touched by sorting its copy, so "d" and "b" still stand at 0 and 3.
    remove->addObject(array->objectAtIndex(0)); // "d"
    remove->addObject(array->objectAtIndex(3)); // "b"
    // The copy holds d c b a twice, so both places of each listed element must go. The second call
    // finds nothing left and returns false.
    EXPECT_TRUE(copied->removeObjectsInArray(remove));
    EXPECT_EQ(texts(copied), (std::vector<std::string>{"c", "a", "c", "a"}));
    EXPECT_FALSE(copied->removeObjectsInArray(remove));
    EXPECT_EQ(array->objectAtIndex(0)->retainCount(), 2); // array and remove

    QVArray fromNull(nullptr);
    EXPECT_EQ(fromNull.count(), 0);
    EXPECT_EQ(fromNull.capacity(), 8);
    remove->release();
    copied->release();
    array->release();
}

TEST_F(CollectionsTest, RemovingALongListRemovesEveryPlaceOfItsElementsOnly)
{
    // Lists short and long (a long one is looked up sorted): the array keeps
    // its order, loses each listed element wherever it stands (twice here),
    // and an element listed twice or not held changes nothing more.
    std::vector<QVString*> strings;
    for (int i = 0; i < 40; ++i)
        strings.push_back(new QVString(-1, std::to_string(i).c_str()));
    // With the duplicate and the stranger added below, the lists hold 5, 18 and 27 elements, so
    // both ways of looking up are used.
    for (const int listed : {3, 16, 25}) {
        auto* array = new QVArray();
        for (int round = 0; round < 2; ++round)
            for (QVString* s : strings)
                array->addObject(s);
        auto* remove = new QVArray();
        std::set<int> gone;
        for (int k = 0; k < listed; ++k) {
            // 7 and 40 share no factor, so the positions 1, 8, 15 and so on do not repeat within
            // 40 steps. Each pass lists exactly that many different strings, and not in array
            // order.
            const int at = (k * 7 + 1) % 40;
            remove->addObject(strings[static_cast<size_t>(at)]);
            gone.insert(at);
        }
        remove->addObject(strings[1]); // listed twice
        auto* stranger = new QVString(-1, "not held");
        remove->addObject(stranger);
        stranger->release();
        EXPECT_TRUE(array->removeObjectsInArray(remove));
        std::vector<const QVObject*> expected;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 40; ++i)
                if (!gone.count(i))
                    expected.push_back(strings[static_cast<size_t>(i)]);
        // Compares addresses and not texts, so the very same objects must remain in the same
        // order.
        std::vector<const QVObject*> kept;
        for (int32_t i = 0; i < array->count(); ++i)
            kept.push_back(array->objectAtIndex(i));
        EXPECT_EQ(kept, expected) << listed << " listed";
        EXPECT_FALSE(array->removeObjectsInArray(remove));
        remove->release();
        array->release();
    }
    for (QVString* s : strings) {
        // Back to the test's own reference after all three passes: one more would mean a leak, one
        // fewer an extra release.
        EXPECT_EQ(s->retainCount(), 1);
        s->release();
    }
}

// Small arrays keep their elements within themselves and larger ones in a
// block: copying, growing past the small size, emptying while an element's
// destructor adds to the array, and shrinking back must all keep the elements.
TEST_F(CollectionsTest, ArrayKeepsElementsAcrossTheSmallAndTheBlockStorage)
{
    // Adds two new elements to the array it is dropped from.
    class Refiller : public QVObject {
    public:
        // The array is not retained, since the two would then keep each other alive. It must still
        // exist when this object is destroyed.
        Refiller(QVArray* array, int* deaths) : m_array(array), m_deaths(deaths) {}
        ~Refiller() override
        {
            ++*m_deaths;
            m_array->addObject(int32_t{-1});
            m_array->addObject(int32_t{-2});
        }

    private:
        QVArray* m_array;
        int* m_deaths;
    };

    // The initial capacity is 8, so these sizes stay below it, fill it exactly, pass it by one,
    // and grow twice (8 to 16 to 32).
    for (int n : {3, 8, 9, 20}) {
        SCOPED_TRACE(n);
        int deaths = 0;
        auto* array = new QVArray();
        auto* refiller = new Refiller(array, &deaths);
        array->addObject(refiller);
        refiller->release();
        for (int i = 1; i < n; ++i) {
            auto* t = new Tracked(&deaths);
            array->addObject(t);
            t->release();
        }
        QVArray* copied = array->copy();
        // For n = 8 this ninth element is what pushes the copy, and not the original, past the
        // small size.
        copied->addObject(int32_t{7});
        ASSERT_EQ(copied->count(), n + 1);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(copied->objectAtIndex(i), array->objectAtIndex(i));
        EXPECT_EQ(static_cast<QVNumber*>(copied->lastObject())->intValue(), 7);
        // Empties the copy from the front down to the added 7. Nothing is destroyed meanwhile,
        // because the original still holds every shared element.
        while (copied->count() > 1)
            copied->removeObjectAtIndex(0, true);
        EXPECT_EQ(static_cast<QVNumber*>(copied->firstObject())->intValue(), 7);
        // The copy must be gone before the original is emptied, so that it cannot hold an element
        // and keep the destructor count below n.
        copied->release();

        // Drops the refiller and n - 1 tracked objects. The refiller's destructor adds to the
        // array during this call, and those two numbers must neither be lost nor be cleared with
        // the old elements.
        EXPECT_TRUE(array->removeAllObjects());
        EXPECT_EQ(deaths, n);
        ASSERT_EQ(array->count(), 2); // what the destructor added
        EXPECT_EQ(static_cast<QVNumber*>(array->firstObject())->intValue(), -1);
        EXPECT_EQ(static_cast<QVNumber*>(array->lastObject())->intValue(), -2);
        EXPECT_EQ(array->capacity(), 8);
        // The refiller is already destroyed, so nothing tries to add to the array while it goes
        // away itself.
        array->release();
    }
}

// ---------------------------------------------------------------------------
// QVDictionary

TEST_F(CollectionsTest, DictionaryReplacesByKeyTextAndRemovesWithNull)
{
    QVDictionary* dict = new QVDictionary();
    QVString* first = str("one");
    QVString* second = str("two");
    // Each value has one reference from the scope and gets one from its pair. Replacing "one" must
    // give the pair's reference back, which leaves 1.
    dict->setObjectForKey(first, "k");
    dict->setObjectForKey(second, "k");
    EXPECT_EQ(dict->count(), 1);
    EXPECT_EQ(dict->objectForCKey("k"), second);
    EXPECT_EQ(dict->objectForKey(str("k")), second); // a different key object
    EXPECT_EQ(first->retainCount(), 1);              // released by the pair
    EXPECT_EQ(second->retainCount(), 2);

    // A null value removes the key instead of storing null, so a lookup result of null means that
    // the key is absent.
    dict->setObjectForKey(nullptr, "k");
    EXPECT_EQ(dict->count(), 0);
    EXPECT_EQ(dict->objectForCKey("k"), nullptr);
    EXPECT_EQ(second->retainCount(), 1);
    EXPECT_EQ(dict->objectForCKey(nullptr), nullptr);

    dict->setStringForKey("value", "s");
    auto* value = static_cast<QVString*>(dict->objectForCKey("s"));
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->isEqualToCString("value"));
    dict->release();
}

TEST_F(CollectionsTest, DictionaryRemovalMovesTheLastPairIntoTheGap)
{
    QVDictionary* dict = new QVDictionary();
    dict->setStringForKey("A", "a");
    dict->setStringForKey("B", "b");
    dict->setStringForKey("C", "c");
    // Pair "c" moves from the end into position 0, so removal does not keep the insertion order.
    // Keys and values have to move together.
    dict->removeObjectForKey(str("a"));
    EXPECT_EQ(texts(dict->allKeys()), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(texts(dict->allValues()), (std::vector<std::string>{"C", "B"}));
    dict->removeObjectForKey(str("zzz"));
    EXPECT_EQ(dict->count(), 2);

    // Removing with the stored key object itself.
    auto* key = static_cast<QVString*>(dict->allKeys()->objectAtIndex(1));
    dict->removeObjectForKey(key);
    EXPECT_EQ(texts(dict->allKeys()), (std::vector<std::string>{"c"}));
    dict->release();
}

// A dictionary of many pairs finds its keys through an index: its answers
// and its pair order must stay those of the list of pairs, through
// replacing, removing (the last pair moves into the gap), copying, and a
// key stored twice by addPair (the last pair answers, the first goes).
TEST_F(CollectionsTest, LargeDictionariesAnswerAsTheirListOfPairs)
{
    QVDictionary* dict = new QVDictionary();
    // The expected pairs in the dictionary's own order, changed step by step by the same rules.
    std::vector<std::pair<std::string, std::string>> model;
    const auto find = [&](const std::string& key) {
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].first == key)
                return static_cast<int>(i);
        return -1;
    };
    // A fixed seed and unsigned arithmetic, which wraps by definition, repeat the same steps in
    // every run, so a failure can be reproduced.
    unsigned seed = 7;
    for (int step = 0; step < 4000; ++step) {
        seed = seed * 1103515245u + 12345u;
        // Drawing from just 700 keys in 4000 steps makes replacements and removals of present keys
        // frequent.
        const std::string key = std::string("k").append(std::to_string((seed >> 8) % 700));
        const std::string value = std::string("v").append(std::to_string(step));
        if ((seed >> 20) % 4 == 0) {
            dict->setObjectForKey(nullptr, key.c_str());
            if (const int at = find(key); at >= 0) {
                // Mirrors the removal rule: the last pair overwrites the removed one and the tail
                // is dropped. When the removed pair is itself the last, just the drop has an
                // effect.
                model[static_cast<size_t>(at)] = model.back();
                model.pop_back();
            }
        } else {
            dict->setStringForKey(value.c_str(), key.c_str());
            if (const int at = find(key); at >= 0)
                model[static_cast<size_t>(at)].second = value;
            else
                model.emplace_back(key, value);
        }
    }
    // Keeps the test honest: a dictionary that ended up small would not show how lookups behave
    // with many pairs.
    ASSERT_GT(model.size(), 100u);
    std::vector<std::string> keys, values;
    for (const auto& [key, value] : model) {
        keys.push_back(key);
        values.push_back(value);
    }
    EXPECT_EQ(texts(dict->allKeys()), keys);
    EXPECT_EQ(texts(dict->allValues()), values);
    QVDictionary* copied = dict->copy();
    // Asks for every key that could have been drawn, including those removed or never set, which
    // must give null in both dictionaries.
    for (int k = 0; k < 700; ++k) {
        const std::string key = std::string("k").append(std::to_string(k));
        const int at = find(key);
        for (QVDictionary* each : {dict, copied}) {
            auto* found = static_cast<QVString*>(each->objectForCKey(key.c_str()));
            if (at < 0)
                EXPECT_EQ(found, nullptr) << key;
            else
                EXPECT_TRUE(found && found->isEqualToCString(model[static_cast<size_t>(at)].second.c_str())) << key;
        }
    }
    copied->release();

    // A key stored twice.
    dict->addPair(str(keys[3].c_str()), str("again"));
    EXPECT_TRUE(static_cast<QVString*>(dict->objectForCKey(keys[3].c_str()))->isEqualToCString("again"));
    // Takes the pair at position 3, and the last pair, the one with "again", moves into that gap.
    // The answer, the key at position 3 and the original count therefore all fit together
    // afterwards.
    dict->removeObjectForKey(str(keys[3].c_str()));
    EXPECT_TRUE(static_cast<QVString*>(dict->objectForCKey(keys[3].c_str()))->isEqualToCString("again"));
    EXPECT_EQ(texts(dict->allKeys())[3], keys[3]);
    EXPECT_EQ(dict->count(), static_cast<int32_t>(model.size()));
    dict->release();
}

TEST_F(CollectionsTest, DictionaryGrowsCopiesAndEnumeratesUntilStopped)
{
    QVDictionary* dict = new QVDictionary();
    // Unlike an array, a dictionary starts with no capacity at all. Nine pairs then bring it to
    // 16.
    EXPECT_EQ(dict->capacity(), 0);
    for (int i = 0; i < 9; ++i) {
        std::string key = "key" + std::to_string(i);
        dict->setStringForKey(key.c_str(), key.c_str());
    }
    EXPECT_EQ(dict->capacity(), 16);

    QVDictionary* copied = dict->copy();
    EXPECT_EQ(copied->count(), 9);
    // The copy gets just the room its 9 pairs need, so the next pair added to it must make it
    // grow.
    EXPECT_EQ(copied->capacity(), 9);
    EXPECT_EQ(copied->objectForCKey("key4"), dict->objectForCKey("key4"));
    dict->release();
    ASSERT_NE(copied->objectForCKey("key4"), nullptr);
    // The value was shared by both dictionaries. With the original gone, the copy's pair is its
    // one remaining owner.
    EXPECT_EQ(copied->objectForCKey("key4")->retainCount(), 1);

    std::vector<std::string> seen;
    // The stop flag is read after each call, so setting it on the third pair still delivers that
    // pair and no further one.
    copied->enumerateKeysAndObjects([&](QVString* key, QVObject*, bool* stop) {
        seen.emplace_back(key->bytes);
        *stop = seen.size() == 3;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"key0", "key1", "key2"}));

    // addPair does not look up: the later pair wins lookups.
    QVString* later = str("later");
    // The tenth pair exceeds the copied capacity of 9, so this also checks growth from an exactly
    // sized block.
    copied->addPair(str("key0"), later);
    EXPECT_EQ(copied->count(), 10);
    EXPECT_EQ(copied->objectForCKey("key0"), later);
    copied->release();
}

// ---------------------------------------------------------------------------
// Strings split into arrays, currency symbols

TEST_F(CollectionsTest, ComponentsSeparatedByStringKeepsEmptyParts)
{
    // n separators give n + 1 parts, empty ones included: "a,b," has two and yields "a", "b" and
    // "". Empty text still yields one empty part.
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a,b,", ",", {"a", "b", ""}},
        {",a", ",", {"", "a"}},
        {"abc", ",", {"abc"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {"x::y::z", "::", {"x", "y", "z"}},
        {"中,文", ",", {"中", "文"}},
    };
    for (const Case& c : cases) {
        QVString* text = str(c.text);
        EXPECT_EQ(texts(text->componentsSeparatedByString(str(c.separator))), c.parts)
            << c.text << " / " << c.separator;
    }
    QVString* text = str("a,b");
    // An empty separator splits nothing, and neither does null below: the result has one element,
    // the very string that was asked.
    QVArray* whole = text->componentsSeparatedByString(str(""));
    ASSERT_EQ(whole->count(), 1);
    EXPECT_EQ(whole->firstObject(), text); // the string itself
    EXPECT_EQ(text->componentsSeparatedByString(nullptr)->firstObject(), text);
}

TEST_F(CollectionsTest, CurrencyPrefixTakesTheFirstListedMatch)
{
    QVArray* symbols = qv_currencySymbols();
    ASSERT_EQ(symbols->count(), 54);
    for (int i = 0; i < 54; ++i)
        EXPECT_TRUE(static_cast<QVString*>(symbols->objectAtIndex(i))
                        ->isEqualToCString(qv_currencySymbolTexts[i]));

    // A prefix needs something after it, so "$" alone has none. A symbol at the end, as in "5$",
    // is not a prefix either.
    struct Case {
        const char* text;
        const char* prefix; // null: none
    };
    const Case cases[] = {
        {"HK$3", "HK$"}, {"$", nullptr}, {"€5", "€"}, {"USD 10", "USD"},
        {"$5", "$"},     {"5$", nullptr}, {"", nullptr}, {"＄1", "＄"},
    };
    for (const Case& c : cases) {
        QVString* prefix = str(c.text)->currencyPrefix();
        if (!c.prefix) {
            EXPECT_EQ(prefix, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(prefix, nullptr) << c.text;
        EXPECT_TRUE(prefix->isEqualToCString(c.prefix)) << c.text;
        EXPECT_EQ(symbols->indexOfObject(prefix), symbols->indexOfObject(prefix, false));
        // The search goes by address, so the prefix must be the list's own object and not a new
        // string with equal text.
        EXPECT_GE(symbols->indexOfObject(prefix), 0); // belongs to the list
    }
}

TEST(CurrencySymbols, BuiltOnceWhenSixteenThreadsAskTogether)
{
    // A starting gate: each thread counts itself in and spins until all 16 have, so that their
    // first requests for the list fall close together.
    std::atomic<int> waiting{16};
    std::vector<QVArray*> seen(16, nullptr);
    std::vector<int> counts(16, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            // This test has no fixture, so each thread opens a scope of its own for the strings it
            // makes.
            QVAutoreleaseScope scope;
            // Every thread writes just its own element, so the vectors need no lock. They are read
            // after the joins.
            seen[t] = qv_currencySymbols();
            counts[t] = seen[t]->count();
            QVString* price = QVString::stringWithCString("£12");
            QVString* prefix = price->currencyPrefix();
            EXPECT_TRUE(prefix && prefix->isEqualToCString("£"));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Sixteen equal pointers collapse to a set of one. A list built twice would leave two.
    EXPECT_EQ(std::set<QVArray*>(seen.begin(), seen.end()).size(), 1u);
    for (int count : counts)
        EXPECT_EQ(count, 54);
    EXPECT_EQ(seen[0], qv_currencySymbols());
}
