/*
 * Builds the debug texts of boxed rectangles and points and makes their copies. Each description()
 * formats its numbers with format(), lets describe() put the indent, class name and address in
 * front, and returns what setDescriptionBuffer() gives back for that text. A copy is a new object
 * built from the plain values, so later changes to one don't show in the other.
 */
#include "foundation/QVRectClass.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv {

namespace {

std::string describe(QVObject* object, int indentLevel, const std::string& value)
{
    char* indent = qv_indentString(indentLevel);
    const char* indentText = indent ? indent : "";
    // The first call only measures, as the class name and value have no fixed length. Both calls
    // must keep the same format and arguments, or the text is cut.
    const int size = std::snprintf(nullptr, 0, "%s<%s 0x%p>%s", indentText, object->className(),
                                   static_cast<void*>(object), value.c_str());
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        std::snprintf(text.data(), text.size() + 1, "%s<%s 0x%p>%s", indentText, object->className(),
                      static_cast<void*>(object), value.c_str());
    std::free(indent);
    return text;
}

std::string format(const char* pattern, double a, double b, double c = 0.0, double d = 0.0)
{
    // Four floats of at most 47 characters each fit. A point's pattern uses two values, and printf
    // ignores the rest.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
    return buffer;
}

} // namespace

QVRectClass::QVRectClass(float x_, float y_, float width_, float height_)
    : x(x_), y(y_), width(width_), height(height_)
{
}

QVRectClass::~QVRectClass() = default;

QVObject* QVRectClass::copy() const
{
    return new QVRectClass(x, y, width, height);
}

const char* QVRectClass::staticClassName() const
{
    return "QVRectClass";
}

const char* QVRectClass::description(int indentLevel)
{
    const std::string value = format("{{%f, %f}, {%f, %f}}", x, y, width, height);
    return setDescriptionBuffer(describe(this, indentLevel, value).c_str());
}

QVPointClass::QVPointClass(float x_, float y_) : x(x_), y(y_) {}

QVPointClass::~QVPointClass() = default;

QVObject* QVPointClass::copy() const
{
    return new QVPointClass(x, y);
}

const char* QVPointClass::staticClassName() const
{
    return "QVPointClass";
}

const char* QVPointClass::description(int indentLevel)
{
    const std::string value = format("{%f, %f}", x, y);
    return setDescriptionBuffer(describe(this, indentLevel, value).c_str());
}

} // namespace qv
