// The boxed number of the object model: a double with a kind that says what
// the creator stored (bool, integer, float or double).
//
// Creators build it in place: `new QVNumber(kind, value)` gives an owned
// number with retain count 1.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>

namespace qv {

class QVNumber : public QVObject {
public:
    enum Kind : int32_t {
        kBool = 0,
        kInteger = 1,
        // The second integer kind (namespace scope marks of the XML writer);
        // its text form has six decimals like the float kinds.
        kScopeInteger = 2,
        kFloat = 3,
        kDouble = 4,
    };

    QVNumber(int32_t kind, double value);
    ~QVNumber() override;

    QVNumber* copy() const override;
    const char* staticClassName() const override;

    int32_t kind() const { return m_kind; }
    double doubleValue() const { return m_value; }
    float floatValue() const { return static_cast<float>(m_value); }
    // Truncated toward zero, saturated at the int32 limits; NaN gives 0.
    int32_t intValue() const;
    bool boolValue() const { return m_value != 0.0; }

    // The value as text in a buffer of the calling thread that its next call
    // overwrites: bool and integer kinds without decimals ("42"), the other
    // kinds with six ("2.500000"). Always with a decimal point, whatever the
    // process locale. An unknown kind leaves the buffer as it was.
    const char* stringValue() const;

private:
    double m_value;
    int32_t m_kind;
};

} // namespace qv
