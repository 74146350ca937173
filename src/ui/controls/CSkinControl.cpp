/*
 * Gives skinned controls the shared default font and turns design lengths into whole pixels,
 * truncating toward zero.
 */
#include "ui/controls/CSkinControl.h"

#include "ui/controls/CSkinResources.h"

namespace qv {

CSkinControl::CSkinControl() : font(CSkinResources::Instance().defaultFont) {}

int qv_scaleX(double length)
{
    return static_cast<int>(length * g_scaleX);
}

int qv_scaleY(double length)
{
    return static_cast<int>(length * g_scaleY);
}

} // namespace qv
