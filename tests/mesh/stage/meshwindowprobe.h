/*
 * Gives tests direct reach to the actors, the selection flag and the section handle of one
 * meshWindow. It holds the window by reference and owns nothing, so the window must outlive it.
 */
#pragma once

#include "mesh/stage/meshwindow.h"
#include "mesh/stage/sectionhandle.h"

// The mesh view's actors and state, for tests.
struct MeshWindowProbe {
    meshWindow& v;
    vtkActor* meshSurface() { return v.meshSurfaceActor; }
    vtkActor* meshEdges() { return v.meshEdgeActor; }
    vtkActor* section() { return v.sectionActor; }
    vtkActor* geometry() { return v.geometryActor; }
    vtkActor* globalCell() { return v.globalCellPreviewActor; }
    vtkActor* highlight() { return v.highlightActor; }
    bool highlighted() { return v.qualitySelectionActive; }
    MeshSectionHandleRepresentation* handle() { return v.sectionHandle; }
};
