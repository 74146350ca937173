// Shared by the ruling-line and table tests: path runs built from point
// lists with a given style, the way the content parser makes them.
#pragma once

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVPath.h"
#include "layout/runs/QVDocxRunPath.h"

#include <initializer_list>
#include <vector>

namespace tabletest {

struct Style {
    bool stroked = true;
    bool filled = false;
    float lineWidth = 1.0f;
    float red = 0, green = 0, blue = 0; // 0..1
    std::vector<double> dashes;
    int32_t order = 0;
    bool closed = false; // close every subpath
};

using Points = std::vector<qv::QVPoint>;

// A path run of the subpaths (owned by the caller, count 1).
inline qv::QVDocxRunPath* pathRun(std::initializer_list<Points> subpaths, const Style& style = {})
{
    auto* path = new qv::QVPath();
    for (const Points& points : subpaths) {
        for (size_t i = 0; i < points.size(); ++i)
            i == 0 ? path->moveTo(points[i].x, points[i].y) : path->lineTo(points[i].x, points[i].y);
        if (style.closed)
            path->close();
    }
    auto* run = new qv::QVDocxRunPath();
    run->info = new qv::QVDocxPathInfo();
    run->info->stroked = style.stroked;
    run->info->filled = style.filled;
    run->info->lineWidth = style.lineWidth;
    const qv::QVColor colour(style.red, style.green, style.blue, 1.0);
    run->info->setStrokeColor(&colour);
    run->info->setFillColor(&colour);
    if (!style.dashes.empty())
        run->info->setDashArray(style.dashes.data(), static_cast<int32_t>(style.dashes.size()));
    run->setPath(path);
    qv::QVArray* points = qv_polygonPointsFromPath(path);
    run->setPoints(points);
    points->release();
    const qv::QVRect f = run->frame();
    run->info->x = f.origin.x;
    run->info->y = f.origin.y;
    run->info->width = f.size.width;
    run->info->height = f.size.height;
    run->order = style.order;
    path->release();
    return run;
}

// A rectangle outline as one closed subpath.
inline qv::QVDocxRunPath* rectRun(float x, float y, float w, float h, Style style = {})
{
    style.closed = true;
    return pathRun({{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}}, style);
}

inline qv::QVDocxRunPath* segmentRun(float x1, float y1, float x2, float y2, const Style& style = {})
{
    return pathRun({{{x1, y1}, {x2, y2}}}, style);
}

// Owns the objects it is given and releases them at the end of the test.
class Keeper {
public:
    ~Keeper()
    {
        for (qv::QVObject* object : objects)
            object->release();
    }
    template <typename T>
    T* keep(T* object)
    {
        objects.push_back(object);
        return object;
    }

private:
    std::vector<qv::QVObject*> objects;
};

inline qv::QVArray* arrayOf(Keeper& keeper, std::initializer_list<qv::QVObject*> items)
{
    auto* array = keeper.keep(new qv::QVArray());
    for (qv::QVObject* item : items)
        array->addObject(item);
    return array;
}

} // namespace tabletest
