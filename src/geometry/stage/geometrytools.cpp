/*
 * Translates the active tool into the view's selection mode; sketch mode changes the answer for
 * two of the tools.
 */
#include "geometry/stage/geometrytools.h"

namespace vrix::geostage {

int toolSelectionMode(int tool, bool sketch)
{
    switch (tool) {
    case ToolLine:
    case ToolArc:
    case ToolCircle:
    case ToolCurve:
    case ToolSurface:
    case ToolBox:
    case ToolCylinder:
    case ToolCone:
    case ToolSphere:
    case ToolPolygon: return 1;
    case ToolEdgeSurface: return sketch ? 1 : 2;
    case ToolRound: return 2;
    case ToolBody: return sketch ? 2 : 3;
    case ToolUnite: return 5;
    case ToolSubtract: return 6;
    case ToolPull: return 4;
    // Mirror, Pattern and numbers outside the enum end here.
    default: return 0;
    }
}

}  // namespace vrix::geostage
