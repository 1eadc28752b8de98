#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/point3.h"
#include "geometry/kernel/surface.h"

#include <QString>

// The texts by which the geometry tree and the status bar describe stored entities, in the
// display length unit. Stored geometry is always in metres.
namespace vrix::geostage {

// The length unit of the geometry lists: its text, the factor from metres and the decimals a
// coordinate is written with.
struct DisplayLength {
    QString unit;
    double factor = 1.0;
    int decimals = 3;
};

// SI: "mm" (small) or "m"; imperial (system 1): "in" (small) or "ft".
DisplayLength displayLength(int unitSystem, bool smallUnit);
// "mm" 0, "in" 1, "ft" 2, any other unit 3.
int coordinateDecimals(const QString& unit);

// "Pnt1 [Point]: (10, 20, 30)": the coordinates times the factor, in fixed notation with the
// unit's decimals (a value that rounds to zero never shows a minus sign).
QString pointEntityLabel(const QString& name, const geometry::Point3& point, double factor,
                         const QString& unit);
// "Lin1 [Edge]: (0, 0, 0), (100, 0, 0)": the points at parameters 0 and 1.
QString edgeEntityLabel(const QString& name, const geometry::Edge& edge, double factor,
                        const QString& unit);
// A construction plane: "[Plane]" at its origin and "; Normal (nx, ny, nz)" (4 significant
// digits); any other surface: "[Surface]" at its centroid and "; Area a mm²" (8 digits).
QString surfaceEntityLabel(const QString& name, const geometry::Surface& surface, double factor,
                           const QString& unit);

// The list text of a description: the first "[...]" removed, trimmed, double blanks made single
// ("Pnt1 [Point]: (10, 20, 30)" becomes "Pnt1 : (10, 20, 30)").
QString shortEntityText(const QString& description);

}  // namespace vrix::geostage
