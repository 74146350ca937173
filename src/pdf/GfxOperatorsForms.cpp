// Forms, patterns and shadings. The sh operator and the drawing of forms and
// patterns are handled later; the pattern lookup of scn/SCN is here.
#include <Object.h>
#include <Gfx.h>
#include <GfxState.h>

#include "pdf/Gfx.h"
#include "pdf/GfxStateExtension.h"

namespace qv {

GfxPattern* Gfx::lookupPattern(const char* name)
{
    // A new pattern owned by the caller, or null when no set has the name.
    return m_res->lookupPattern(name, nullptr, m_state->state());
}

void Gfx::drawAnnot(Annot*, bool, int)
{
    // Annotation appearances are handled later.
}

void Gfx::opShFill(Object*, int)
{
    // Handled later.
}

} // namespace qv
