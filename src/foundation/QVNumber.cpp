#include "foundation/QVNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr size_t kStringValueBufferSize = 1024;

// Fixed notation with `decimals` digits after the point, independent of the
// locale (to_chars formats as printf does in the C locale).
void formatFixed(char* buffer, size_t size, double value, int decimals)
{
    auto result = std::to_chars(buffer, buffer + size - 1, value, std::chars_format::fixed,
                                decimals);
    if (result.ec != std::errc()) {
        buffer[0] = '\0';
        return;
    }
    *result.ptr = '\0';
}

} // namespace

QVNumber::QVNumber(int32_t kind, double value) : m_value(value), m_kind(kind) {}

QVNumber::~QVNumber() = default;

QVNumber* QVNumber::copy() const
{
    return new QVNumber(m_kind, m_value);
}

const char* QVNumber::staticClassName() const
{
    return "QVNumber";
}

int32_t QVNumber::intValue() const
{
    if (std::isnan(m_value))
        return 0;
    if (m_value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (m_value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(m_value);
}

const char* QVNumber::stringValue() const
{
    // One buffer per thread: page workers format numbers at the same time.
    thread_local char buffer[kStringValueBufferSize] = {};
    switch (m_kind) {
    case kBool:
    case kInteger:
        formatFixed(buffer, sizeof buffer, m_value, 0);
        break;
    case kScopeInteger:
    case kFloat:
    case kDouble:
        formatFixed(buffer, sizeof buffer, m_value, 6);
        break;
    default:
        break;
    }
    return buffer;
}

} // namespace qv
