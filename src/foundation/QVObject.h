// The root of the object model: manual reference counting with an atomic
// retain count, per-thread autorelease pools, run-time class queries and a
// debugging description.
//
// Ownership: `new` and `copy` give an object with retain count 1 that the
// caller owns; factories return autoreleased objects; containers retain what
// they hold. Owners let go with release() (removeFromPool true); only a pool's
// drain passes false.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <unordered_set>
#include <vector>

namespace qv {

// printf-style debug log. Does nothing unless logging was switched on with
// qv_setLogEnabled (tests and local debugging); nothing depends on its text.
void(qv_log)(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ask before building text that serves only the log.
bool qv_isLogEnabled();
// Routes qv_log to stderr when true. Off by default, as in the shipped build.
void qv_setLogEnabled(bool enabled);

// The switch itself, for the call sites' check below.
extern std::atomic<bool> g_qvLogEnabled;
// Calls of qv_log cost one load while the log is off (they sit on the hottest
// paths, retain and release among them): the function and its arguments are
// skipped.
#define qv_log(...) \
    (::qv::g_qvLogEnabled.load(std::memory_order_relaxed) ? (::qv::qv_log)(__VA_ARGS__) : (void)0)

class QVObject {
public:
    QVObject();
    QVObject(const QVObject&) = delete;
    QVObject& operator=(const QVObject&) = delete;

    virtual ~QVObject();
    virtual QVObject* copy() const;

    // Reference counting runs on every step of the model, so it is inline
    // and not virtual; only the last release leaves the fast path.
    QVObject* retain()
    {
        m_retainCount.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    void decreaseRetainCount() { m_retainCount.fetch_sub(1, std::memory_order_acq_rel); }
    bool autorelease();
    void release(bool removeFromPool = true)
    {
        // A count of one is the caller's own reference: no other thread can
        // hold one to change it, so the last owner skips the atomic step.
        if (m_retainCount.load(std::memory_order_acquire) != 1 &&
            m_retainCount.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0)
            return;
        destroy(removeFromPool);
    }
    int32_t retainCount() const { return m_retainCount.load(std::memory_order_relaxed); }
    virtual const char* className() const;
    virtual const std::type_info& typeInfo() const;
    virtual const char* staticClassName() const;
    virtual bool isMemberOfClass(const std::type_info& type) const;
    virtual const char* debugDescription();
    virtual const char* description(int indentLevel);
    virtual bool isEqual(const QVObject* other) const;
    virtual QVObject* self();
    virtual size_t typeHash() const;

    // Model objects are allocated and freed through the class's own pair.
    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // The test the collections apply before releasing an element.
    static bool IsDestroy(const QVObject* object) { return object == nullptr; }

private:
    // The end of the last reference: forgets the object in this thread's
    // pools (unless a pool's drain is the caller) and deletes it.
    void destroy(bool removeFromPool);

protected:
    // Replaces the description buffer with a heap copy of `text`; returns it.
    const char* setDescriptionBuffer(const char* text);

private:
    std::atomic<int32_t> m_retainCount{1};
    std::atomic<bool> m_inPool{false};
    char* m_descriptionBuffer = nullptr;
};

// Returns `object` after retaining it; null stays null.
template <typename T>
T* qv_retain(T* object)
{
    if (object)
        object->retain();
    return object;
}

// Releases `object` if it is not null.
inline void qv_release(QVObject* object)
{
    if (object)
        object->release(true);
}

// A set of objects whose references the pool holds until it is drained.
struct QVAutoReleasePool {
    std::unordered_set<QVObject*> members;
};

using QVAutoReleasePoolStack = std::vector<QVAutoReleasePool*>;

// The calling thread's stack of pools, innermost last; empty on first use.
QVAutoReleasePoolStack& qv_currentThreadPoolStack();

void qv_pushAutoreleasePool();
// Drains and removes the innermost pool of the calling thread; nothing when
// the thread has none.
void qv_popAutoreleasePool();
// Releases every member once, then frees the pool. A pool that is still on the
// calling thread's stack is taken off it.
void qv_drainAutoreleasePool(QVAutoReleasePool* pool);

// How many autoreleases found no pool in place on their thread (so went into
// a pool made for them that nothing drains). Debug builds also report each
// one on stderr.
int64_t qv_autoreleasesWithoutPool();

// A new C-allocated text of 4 × level blanks; the caller frees it.
char* qv_indentString(int level);

// Pushes a pool for the lifetime of the scope.
class QVAutoreleaseScope {
public:
    QVAutoreleaseScope() { qv_pushAutoreleasePool(); }
    ~QVAutoreleaseScope() { qv_popAutoreleasePool(); }
    QVAutoreleaseScope(const QVAutoreleaseScope&) = delete;
    QVAutoreleaseScope& operator=(const QVAutoreleaseScope&) = delete;
};

} // namespace qv
