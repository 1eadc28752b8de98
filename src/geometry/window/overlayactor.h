#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <optional>

class vtkActor;

namespace vrix::geoview {

using Colour = std::array<double, 3>;

// How an overlay actor looks at start. Overlays are flat, hidden, unpickable and outside the
// view bounds unless they say otherwise.
struct Look {
    std::optional<Colour> colour = std::nullopt;
    double lineWidth = 0.0;
    double pointSize = 0.0;
    bool spheres = false;
    double opacity = 1.0;
    bool lighting = false;
    bool pickable = false;
    bool bounds = false;
    bool visible = false;
    bool wireframe = false;
};

// An actor drawing its own empty poly data through its own mapper, looking as asked.
vtkSmartPointer<vtkActor> overlayActor(const Look& look);

}  // namespace vrix::geoview
