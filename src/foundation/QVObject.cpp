#include "foundation/QVObject.h"
#include "platform/QVMessageSink.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace qv {

std::atomic<bool> g_qvLogEnabled{false};

namespace {

// Class queries hash type names on the hot paths of the layout, so each
// thread remembers the hashes of the names it saw last (a name's text lives
// at a fixed address for the life of the program).
struct TypeNameHash {
    const char* name;
    size_t hash;
};
constexpr size_t kRememberedTypeNames = 64;
thread_local TypeNameHash t_typeNameHashes[kRememberedTypeNames];

size_t hashOfTypeName(const std::type_info& type)
{
    const char* name = type.name();
    TypeNameHash& slot =
        t_typeNameHashes[(reinterpret_cast<uintptr_t>(name) >> 3) % kRememberedTypeNames];
    if (slot.name != name) {
        slot.hash = std::hash<std::string_view>{}(std::string_view(name));
        slot.name = name;
    }
    return slot.hash;
}

} // namespace

void(qv_log)(const char* format, ...)
{
    if (!g_qvLogEnabled.load(std::memory_order_relaxed) || !format)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

bool qv_isLogEnabled()
{
    return g_qvLogEnabled.load(std::memory_order_relaxed);
}

void qv_setLogEnabled(bool enabled)
{
    g_qvLogEnabled.store(enabled, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// QVObject

QVObject::QVObject()
{
    qv_log("QVObject::QVObject()");
}

QVObject::~QVObject()
{
    qv_log("QVObject::~QVObject(%s)", "QVObject");
    if (m_descriptionBuffer)
        std::free(m_descriptionBuffer);
}

void* QVObject::operator new(size_t size)
{
    return ::operator new(size);
}

void QVObject::operator delete(void* memory)
{
    qv_log("QVObject::delete");
    ::operator delete(memory);
}

QVObject* QVObject::copy() const
{
    return new QVObject();
}

namespace {

std::atomic<int64_t> g_autoreleasesWithoutPool{0};

// An autorelease with no pool in place: the pool made for it is never
// drained, so the object lives as long as the thread. A programming error
// that debug builds report where it happens; release builds go on as before.
void reportAutoreleaseWithoutPool(const QVObject* object)
{
    g_autoreleasesWithoutPool.fetch_add(1, std::memory_order_relaxed);
    qv_log("autoreleasepool: no active pool, creating default pool");
#ifndef NDEBUG
    qv_showMessage(std::string("autorelease of a ") + object->staticClassName() +
                       " with no pool in place: it is never drained; put a QVAutoreleaseScope around the code "
                       "that makes it",
                   QVMessageKind::Note);
#else
    (void)object;
#endif
}

} // namespace

int64_t qv_autoreleasesWithoutPool()
{
    return g_autoreleasesWithoutPool.load(std::memory_order_relaxed);
}

bool QVObject::autorelease()
{
    qv_log("QVObject::autorelease");
    QVAutoReleasePoolStack& stack = qv_currentThreadPoolStack();
    if (stack.empty() || stack.back() == nullptr) {
        reportAutoreleaseWithoutPool(this);
        qv_pushAutoreleasePool();
    }
    m_inPool.store(true, std::memory_order_relaxed);
    if (!stack.back()->members.insert(this).second)
        qv_log("Attempted to autorelease an object that is already in the pool.");
    return true;
}

void QVObject::destroy(bool removeFromPool)
{
    if (removeFromPool && m_inPool.load(std::memory_order_relaxed)) {
        // Any pool of this thread may still list the object, not only the
        // innermost one: forget it everywhere so no later drain touches it.
        for (QVAutoReleasePool* pool : qv_currentThreadPoolStack()) {
            if (pool)
                pool->members.erase(this);
        }
    }
    delete this;
}

const char* QVObject::className() const
{
    return typeid(*this).name();
}

const std::type_info& QVObject::typeInfo() const
{
    return typeid(*this);
}

const char* QVObject::staticClassName() const
{
    return "QVObject";
}

bool QVObject::isMemberOfClass(const std::type_info& type) const
{
    return typeHash() == hashOfTypeName(type);
}

const char* QVObject::debugDescription()
{
    return description(0);
}

const char* QVObject::description(int)
{
    return className();
}

bool QVObject::isEqual(const QVObject* other) const
{
    return this == other;
}

QVObject* QVObject::self()
{
    return this;
}

size_t QVObject::typeHash() const
{
    return hashOfTypeName(typeid(*this));
}

const char* QVObject::setDescriptionBuffer(const char* text)
{
    std::free(m_descriptionBuffer);
    m_descriptionBuffer = text ? strdup(text) : nullptr;
    return m_descriptionBuffer;
}

// ---------------------------------------------------------------------------
// Autorelease pools

QVAutoReleasePoolStack& qv_currentThreadPoolStack()
{
    thread_local QVAutoReleasePoolStack stack;
    return stack;
}

void qv_pushAutoreleasePool()
{
    qv_log("QVAutoReleasePool created");
    qv_currentThreadPoolStack().push_back(new QVAutoReleasePool());
}

namespace {

// Gives back every member's reference. A member whose destruction releases
// another member to zero erases that one from the set first (release looks
// the object up in this thread's pools), so nothing is released twice; what a
// destructor autoreleases into this pool meanwhile is drained as well.
void releaseMembers(QVAutoReleasePool* pool)
{
    while (!pool->members.empty()) {
        auto it = pool->members.begin();
        QVObject* object = *it;
        pool->members.erase(it);
        object->release(false);
    }
}

} // namespace

void qv_popAutoreleasePool()
{
    QVAutoReleasePoolStack& stack = qv_currentThreadPoolStack();
    if (stack.empty())
        return;
    QVAutoReleasePool* pool = stack.back();
    if (pool)
        releaseMembers(pool); // still the innermost entry while it drains
    stack.pop_back();
    qv_log("QVAutoReleasePool destroyed");
    delete pool;
}

void qv_drainAutoreleasePool(QVAutoReleasePool* pool)
{
    if (!pool)
        return;
    releaseMembers(pool);
    QVAutoReleasePoolStack& stack = qv_currentThreadPoolStack();
    stack.erase(std::remove(stack.begin(), stack.end(), pool), stack.end());
    qv_log("QVAutoReleasePool destroyed");
    delete pool;
}

char* qv_indentString(int level)
{
    size_t n = level > 0 ? static_cast<size_t>(level) * 4 : 0;
    char* text = static_cast<char*>(std::malloc(n + 1));
    if (!text)
        return nullptr;
    std::memset(text, ' ', n);
    text[n] = '\0';
    return text;
}

} // namespace qv
