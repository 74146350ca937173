// Plain geometry records of the whole program: points, sizes, rectangles and
// affine transforms in 32-bit float page points, passed and returned by value.
//
// A rectangle's width and height may be negative; every function that looks
// at extents first normalises each axis to min(x, x + width) and
// max(x, x + width), taken with fminf/fmaxf (a NaN operand loses to a number).
// All arithmetic is in float unless a function says otherwise; the project
// builds with -ffp-contract=off so results don't depend on fused multiply-add.
#pragma once

namespace qv {

class QVString;

struct QVPoint {
    float x;
    float y;
};

struct QVSize {
    float width;
    float height;
};

// Four floats in this order: x, y, width, height (QVRect{x, y, w, h}).
struct QVRect {
    QVPoint origin;
    QVSize size;
};

// A point (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty).
struct QVAffineTransform {
    float a;
    float b;
    float c;
    float d;
    float tx;
    float ty;
};

inline constexpr QVAffineTransform QVAffineTransformIdentity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// The largest float: a rectangle field at or above it counts as infinite.
inline constexpr float QVRectInfiniteExtent = 3.4028235e38f;

// --- points -----------------------------------------------------------------

QVPoint QVPointApplyAffineTransform(QVPoint p, QVAffineTransform t);

// --- rectangles ---------------------------------------------------------------

float QVRectGetMinX(QVRect r);
float QVRectGetMaxX(QVRect r);
float QVRectGetMinY(QVRect r);
float QVRectGetMaxY(QVRect r);

// Compares the raw fields (not normalised ones); a difference equal to the
// tolerance still counts as equal.
bool QVRectEqualToRectWithTolerance(QVRect r1, QVRect r2, float tolerance);
bool QVRectIsEmpty(QVRect r);        // width == 0 or height == 0
bool QVRectIsNonPositive(QVRect r);  // width <= 0 and height <= 0
bool QVRectIsInfinite(QVRect r);     // any field >= the largest float

// {x + dx, y + dy, width − 2·dx, height − 2·dy}; a negative size becomes 0.
QVRect QVRectInset(QVRect r, float dx, float dy);
// Each field rounded half away from zero (roundf).
QVRect QVRectRound(QVRect r);
// Normalised union; an empty rectangle widens it like any other.
QVRect QVRectUnion(QVRect r1, QVRect r2);
// Normalised intersection, or {0, 0, 0, 0} when the overlap has no area.
QVRect QVRectIntersection(QVRect r1, QVRect r2);
// Both edges included.
bool QVRectContainsPoint(QVRect r, float x, float y);
// True when the union of r1 and r2 is r1 within a hundredth of a point on
// each field (so r1 must be normalised).
bool QVRectContainsRect(QVRect r1, QVRect r2);
// True when either holds the other's origin or the overlap has an area.
bool QVRectIntersectsRect(QVRect r1, QVRect r2);
// The axis-aligned box of the four mapped corners of the normalised r.
QVRect QVRectApplyAffineTransform(QVRect r, QVAffineTransform t);

// --- transforms ---------------------------------------------------------------

QVAffineTransform QVAffineTransformMakeTranslation(float tx, float ty);
QVAffineTransform QVAffineTransformMakeScale(float sx, float sy);
// The six values of a PDF matrix, narrowed to float in order.
QVAffineTransform QVAffineTransformMakeWithDoubles(const double m[6]);
// The translation applied before t.
QVAffineTransform QVAffineTransformTranslate(QVAffineTransform t, float tx, float ty);
// The scale applied before t.
QVAffineTransform QVAffineTransformScale(QVAffineTransform t, float sx, float sy);
// t1 first, then t2.
QVAffineTransform QVAffineTransformConcat(QVAffineTransform t1, QVAffineTransform t2);
// The inverse of t. A transform that can't be inverted (zero determinant, or
// one so small that the inverse overflows) comes back unchanged, so no
// infinity or NaN reaches the geometry built from it.
QVAffineTransform QVAffineTransformInvert(QVAffineTransform t);

// --- page space ---------------------------------------------------------------

// The transform from PDF user space (y up) into top-left page space for a
// page of width × height points shown rotated by `degrees` (0, 90, 180, 270;
// other values are normalised into 0..359, and angles that are not a
// multiple of 90 keep the plain y flip).
QVAffineTransform qv_pageTransformForRotation(float width, float height, int degrees);

// The CSS length unit of the HTML output: one rem stands for 10 points.
double qv_pointsToRem(double points);

// --- debug texts (autoreleased; for the log only, nothing parses them) ---------

QVString* QVStringFromPoint(float x, float y);
QVString* QVStringFromRect(float x, float y, float width, float height);
QVString* QVStringFromAffineTransform(float a, float b, float c, float d, float tx, float ty);

} // namespace qv
