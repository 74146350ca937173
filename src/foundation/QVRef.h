// QVRef<T>: one reference to a model object, let go when the handle goes.
//
// For new code that creates and releases objects: the handle says at the call
// whether it takes over a reference or adds one, and no exit path can forget
// the release.
//
//   QVRef<QVString> name = QVRef<QVString>::adopt(new QVString(-1, "a")); // owned: new/copy
//   QVRef<QVString> kept = QVRef<QVString>::retain(QVString::stringWithCString("b")); // autoreleased
//   array->addObject(name.get());        // the array adds its own reference
//   QVString* handedOn = kept.take();    // the caller now owns that reference
#pragma once

#include "foundation/QVObject.h"

#include <utility>

namespace qv {

template <typename T>
class QVRef {
public:
    QVRef() = default;
    // Takes over a reference the caller owns (from new or copy).
    static QVRef adopt(T* owned) { return QVRef(owned); }
    // Adds a reference to an object the caller does not own (a factory's
    // autoreleased result, a container's element).
    static QVRef retain(T* borrowed) { return QVRef(qv_retain(borrowed)); }

    QVRef(const QVRef& other) : m_object(qv_retain(other.m_object)) {}
    QVRef(QVRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    QVRef& operator=(QVRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~QVRef() { qv_release(m_object); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Gives the reference back to the caller, who must release it; the handle
    // is empty after.
    [[nodiscard]] T* take() { return std::exchange(m_object, nullptr); }
    // Lets go of the held reference and takes over `owned` (may be null).
    void reset(T* owned = nullptr) { QVRef(owned).swapWith(*this); }

private:
    explicit QVRef(T* object) : m_object(object) {}
    void swapWith(QVRef& other) noexcept { std::swap(m_object, other.m_object); }

    T* m_object = nullptr;
};

} // namespace qv
