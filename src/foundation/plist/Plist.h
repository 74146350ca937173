// Property-list reader: turns a property list held in memory, binary
// ("bplist00") or XML, into a tree of Plist::Object values.
//
// The reader stands apart from the QVObject model: values are plain C++ values
// with deep-copy semantics, and every failure throws Plist::Error.
//
//   Plist::Object root;
//   Plist::parseBuffer(text, length, root);          // throws Plist::Error
//   if (root.is<Plist::Dictionary>()) {
//       const auto& dict = Plist::obj_cast<Plist::Dictionary>(root);
//       for (const auto& [key, value] : dict) ...     // key order (bytes)
//   }
//
// Taking a value as a kind it does not hold throws Plist::bad_obj_cast; ask
// type() or is<T>() first, or use the pointer form of obj_cast, which returns
// null instead.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace qv::Plist {

// The reader's exception; what() is the message.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Thrown when a value is taken as a kind that the object does not hold.
class bad_obj_cast : public std::bad_cast {
public:
    const char* what() const noexcept override { return "Plist: bad object cast"; }
};

// A point in time: seconds since 1970-01-01 00:00:00 UTC. A new date holds the
// current time.
class Date {
public:
    Date();
    explicit Date(int64_t secondsSince1970) : m_seconds(secondsSince1970) {}

    // Sets the date from UTC calendar fields (month 1-12, full year).
    // Throws Error("Plist::Date::set() date invalid") when they make no date.
    void set(int month, int day, int year, int hour, int minute, int second);

    int64_t secondsSince1970() const { return m_seconds; }
    void setSecondsSince1970(int64_t seconds) { m_seconds = seconds; }

    bool operator==(const Date& other) const { return m_seconds == other.m_seconds; }

private:
    int64_t m_seconds;
};

class Object;

// The eight kinds of value.
using Dictionary = std::map<std::string, Object>; // keys compared as bytes
using Array = std::vector<Object>;
using String = std::string;                       // UTF-8
using Data = std::vector<char>;
using Real = double;
using Integer = int64_t;
using Boolean = bool;

template <typename T>
concept PlistKind = std::is_same_v<T, Dictionary> || std::is_same_v<T, Array> ||
                    std::is_same_v<T, String> || std::is_same_v<T, Data> ||
                    std::is_same_v<T, Date> || std::is_same_v<T, Real> ||
                    std::is_same_v<T, Integer> || std::is_same_v<T, Boolean>;

// One value of a property list (or nothing). Copying copies the whole subtree.
class Object {
public:
    // The type-erased holder of a value.
    class placeholder {
    public:
        virtual ~placeholder() = default;
        virtual const std::type_info& type() const = 0;
        virtual placeholder* clone() const = 0;
    };

    template <typename T>
    class holder final : public placeholder {
    public:
        explicit holder(T v) : value(std::move(v)) {}
        const std::type_info& type() const override { return typeid(T); }
        placeholder* clone() const override { return new holder(value); }
        T value;
    };

    Object() = default;
    template <typename T>
        requires PlistKind<std::decay_t<T>>
    Object(T&& value) : m_content(new holder<std::decay_t<T>>(std::forward<T>(value)))
    {
    }
    Object(const Object& other) : m_content(other.m_content ? other.m_content->clone() : nullptr) {}
    Object(Object&& other) noexcept : m_content(std::exchange(other.m_content, nullptr)) {}
    Object& operator=(const Object& other)
    {
        Object(other).swap(*this);
        return *this;
    }
    Object& operator=(Object&& other) noexcept
    {
        Object(std::move(other)).swap(*this);
        return *this;
    }
    virtual ~Object() { delete m_content; }

    void swap(Object& other) noexcept { std::swap(m_content, other.m_content); }

    bool empty() const { return m_content == nullptr; }
    // typeid(void) when empty.
    const std::type_info& type() const { return m_content ? m_content->type() : typeid(void); }
    template <typename T>
    bool is() const
    {
        return m_content && m_content->type() == typeid(T);
    }

private:
    template <typename T>
    friend T* obj_cast(Object* object) noexcept;

    placeholder* m_content = nullptr;
};

// Null when the object is null or does not hold a T.
template <typename T>
T* obj_cast(Object* object) noexcept
{
    if (!object || !object->is<T>())
        return nullptr;
    return &static_cast<Object::holder<T>*>(object->m_content)->value;
}

template <typename T>
const T* obj_cast(const Object* object) noexcept
{
    return obj_cast<T>(const_cast<Object*>(object));
}

// Throws bad_obj_cast when the object does not hold a T.
template <typename T>
T& obj_cast(Object& object)
{
    T* value = obj_cast<T>(&object);
    if (!value)
        throw bad_obj_cast();
    return *value;
}

template <typename T>
const T& obj_cast(const Object& object)
{
    const T* value = obj_cast<T>(&object);
    if (!value)
        throw bad_obj_cast();
    return *value;
}

// Reads a whole property list (binary when it begins with "bplist00", XML
// otherwise) and stores its root value in `out`. Throws Error on every
// failure; `out` is then left as it was.
void parseBuffer(const char* data, int64_t size, Object& out);

} // namespace qv::Plist
