// A rectangle and a point boxed as objects, so that they can live in the
// collections. Neither overrides isEqual: collections find them by identity.
// The fields are read and written directly.
#pragma once

#include "foundation/QVObject.h"

namespace qv {

class QVRectClass : public QVObject {
public:
    QVRectClass(float x, float y, float width, float height);
    ~QVRectClass() override;

    // A new rectangle with the same values, owned by the caller.
    QVObject* copy() const override;
    const char* staticClassName() const override;
    // "<indent><ClassName 0x%p>{{x, y}, {width, height}}", kept until the next
    // call or the object's end.
    const char* description(int indentLevel) override;

    float x;
    float y;
    float width;
    float height;
};

class QVPointClass : public QVObject {
public:
    QVPointClass(float x, float y);
    ~QVPointClass() override;

    QVObject* copy() const override;
    const char* staticClassName() const override;
    // "<indent><ClassName 0x%p>{x, y}".
    const char* description(int indentLevel) override;

    float x;
    float y;
};

} // namespace qv
