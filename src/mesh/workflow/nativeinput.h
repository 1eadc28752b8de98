#pragma once

// The native mesher's input built from the geometry store rather than from the exported STL
// triangles: the one simulation region tessellated for the cell size, with projectors that put
// new surface points back onto the exact faces (the analytic faces of a native body, the faces
// of a CAD solid), and the source text that tells the job's surface cache when the geometry
// changed. GUI thread (it reads the store).

#include "meshing/native/records.h"

#include <QString>

class geoStore;

struct NativeInputPreparation {
    bool ok = false;
    QString message;  // the user's text when not ok
    vrix::meshing::Surface surface;
};

// One region without internal interface surfaces is required; a stored CAD solid of that name
// is tessellated afresh (a copy, 0.0025 of the cell size, 0.35 rad) and its faces become the
// projection targets. Never throws.
NativeInputPreparation prepareNativeMeshInput(geoStore& store, double meshSize);
