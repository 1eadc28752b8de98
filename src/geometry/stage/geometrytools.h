#pragma once

// The numbers of the Geometry stage's tools: the active tool of the main window, which every
// tool button, field handler and view request of the stage reads.
namespace vrix::geostage {

enum GeometryTool : int {
    ToolErase = 0,  // Erase in 3-D, Delete in sketch mode; also the neutral tool
    ToolPoint = 1,
    ToolLine = 2,
    ToolArc = 3,
    ToolCircle = 4,
    ToolCurve = 5,
    ToolSurface = 6,       // Rectangle in sketch mode
    ToolEdgeSurface = 7,   // Ellipse in sketch mode
    ToolBox = 8,
    ToolCylinder = 9,
    ToolCone = 10,
    ToolSphere = 11,
    ToolBody = 12,         // body from a closed shell of faces; Trim in sketch mode
    ToolUnite = 13,
    ToolSubtract = 14,     // subtract, or cut by a construction plane
    ToolPull = 15,         // with Revolve and Sweep
    ToolRound = 16,
    ToolPolygon = 17,
    ToolMirror = 18,
    ToolPattern = 19,
    ToolTranslate = 20,
    ToolRotate = 21,
    ToolFill = 22,
    ToolPlane = 23,        // construction plane from axis intercepts
    ToolNone = 200,        // after the hand-over to the Mesh stage
};

// What a click in the view takes with the tool armed (the view's selection mode): 1 points for
// placing, 2 edges, 3 faces with their index, 4 the face to pull, 5 bodies, 6 bodies and
// construction planes, 0 any entity.
int toolSelectionMode(int tool, bool sketch);

}  // namespace vrix::geostage
