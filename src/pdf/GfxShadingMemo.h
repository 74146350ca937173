// What painters work out from a shading (the colour stops of its function),
// kept beside the shading while the interpreter keeps it.
//
// The interpreter makes a shading of an object of its own once per page and
// paints it at every sh that names it; a form drawn thousands of times paints
// one shading thousands of times, and sampling its colour function each time
// was a sixth of such a page. The interpreter says which shadings it keeps and
// when it deletes them; values of other shadings are made at each call, as a
// shading's address may be taken again by another once it is deleted.
// Safe to use from several page threads at once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class GfxShading;

namespace qv {

// The interpreter keeps `shading` until it calls qv_shadingDeleted for it.
void qv_shadingKept(const GfxShading* shading);
// `shading` is about to be deleted: what was kept for it goes.
void qv_shadingDeleted(const GfxShading* shading);

// The values `make` works out for `shading`: made once and kept while the
// shading is kept, made at each call otherwise. A shading has one set of
// kept values: every caller must ask for the same thing.
std::shared_ptr<const std::vector<double>> qv_shadingValues(const GfxShading* shading,
                                                             const std::function<std::vector<double>()>& make);

} // namespace qv
