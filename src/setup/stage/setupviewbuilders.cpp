/*
 * Turns patch surfaces, fan records and zone records into finished overlay actors for the Setup
 * view. A surface is reduced to a centre, a direction and a largest extent. Those numbers size a
 * shaft and a cone head, which are merged into one unlit actor. The fan builders reuse the others:
 * the direction arrow goes through the inlet builder, and the swirl arc describes a made-up
 * cylinder zone to the rotation builder. Nothing is shared between calls. Each filter is run on
 * the spot and only its output is kept, so callers get null or an actor ready to be added.
 */
#include "setup/stage/setupviewbuilders.h"

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkConeSource.h>
#include <vtkCubeSource.h>
#include <vtkCylinderSource.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkLineSource.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <cmath>

namespace {

// Splits polygons of any size into triangles on a separate object, so the caller's surface stays
// as it was. The shallow copy shares the arrays with the filter's output and keeps them alive
// after the filter is gone.
vtkSmartPointer<vtkPolyData> triangles(vtkPolyData* surface)
{
    vtkNew<vtkTriangleFilter> filter;
    filter->SetInputData(surface);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(filter->GetOutput());
    return out;
}

// Calls `visit` with the three corners of every triangle of the surface.
template <class Visit>
void forEachTriangle(vtkPolyData* surface, Visit visit)
{
    // Held for the whole loop: `polys` is a plain pointer into this object and would dangle if it
    // were released.
    vtkSmartPointer<vtkPolyData> tris = triangles(surface);
    vtkCellArray* polys = tris->GetPolys();
    vtkNew<vtkIdList> ids;
    double p[3][3];
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        // The visitor reads exactly three corners, so a cell of another size must not reach it
        // with stale points in `p`.
        if (ids->GetNumberOfIds() != 3)
            continue;
        for (int k = 0; k < 3; ++k)
            tris->GetPoint(ids->GetId(k), p[k]);
        visit(p[0], p[1], p[2]);
    }
}

// Bounds come in VTK's order: xmin, xmax, ymin, ymax, zmin, zmax. The 0.001 floor keeps arrows
// from shrinking to nothing on a surface collapsed to a point. Bounds of 0..2, 0..0.5 and a flat z
// give 2.
double largestExtent(const double b[6])
{
    return std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4], 0.001});
}

QVector3D midpoint(const double b[6])
{
    return QVector3D(float((b[0] + b[1]) / 2), float((b[2] + b[3]) / 2), float((b[4] + b[5]) / 2));
}

// VTK builds the cones here along x and its cylinders along y. Each axis also serves as the
// other's half-turn axis, which works because the two are perpendicular.
constexpr double kXAxis[3] = {1, 0, 0};
constexpr double kYAxis[3] = {0, 1, 0};

// Turns the unit axis `from` onto the direction `to` about their cross product; when the two
// are (anti)parallel, no turn or a half turn about `halfTurnAxis`.
void rotateOnto(vtkTransform* transform, const double from[3], const double to[3],
                const double halfTurnAxis[3])
{
    // Normalize works in place, so it gets a copy and the caller's array is left alone. A zero
    // `to` stays zero and ends in no turn, since both the cross product and the cosine are then 0.
    double u[3] = {to[0], to[1], to[2]};
    vtkMath::Normalize(u);
    double axis[3];
    vtkMath::Cross(from, u, axis);
    // Rounding can push the product of two unit vectors slightly past 1, where acos returns NaN.
    const double cosine = std::clamp(vtkMath::Dot(from, u), -1.0, 1.0);
    // Turning (1, 0, 0) onto (0, 1, 0) gives the axis (0, 0, 1) and a cosine of 0, so 90 degrees
    // about z. For (-1, 0, 0) the cross product vanishes and gives no axis, so the half turn below
    // needs the one passed in.
    if (vtkMath::Norm(axis) >= 1e-9)
        transform->RotateWXYZ(vtkMath::DegreesFromRadians(std::acos(cosine)), axis);
    else if (cosine < 0)
        transform->RotateWXYZ(180.0, halfTurnAxis);
}

// The transform that turns (1, 0, 0) onto `d` and then moves the origin to `centre`.
vtkSmartPointer<vtkTransform> alongDirection(const QVector3D& d, const QVector3D& centre)
{
    const double to[3] = {d.x(), d.y(), d.z()};
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // Makes each later step apply after the earlier ones, so the turn happens about the origin and
    // the move comes last. In VTK's default order the offset itself would be turned as well.
    transform->PostMultiply();
    rotateOnto(transform, kXAxis, to, kYAxis);
    transform->Translate(centre.x(), centre.y(), centre.z());
    return transform;
}

// `centre` is the middle of the cone's axis, not its base: the tip lies half a height further
// along `d`. The placement is baked into the points, so the result can be appended to a shaft
// without a transform of its own.
vtkSmartPointer<vtkPolyData> cone(double height, double radius, int resolution,
                                  const QVector3D& d, const QVector3D& centre)
{
    vtkNew<vtkConeSource> source;
    source->SetHeight(height);
    source->SetRadius(radius);
    source->SetResolution(resolution);
    source->SetDirection(1, 0, 0);
    source->SetCenter(0, 0, 0);
    vtkNew<vtkTransformPolyDataFilter> placed;
    placed->SetInputConnection(source->GetOutputPort());
    placed->SetTransform(alongDirection(d, centre));
    placed->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(placed->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> tube(vtkPolyData* line, double radius, int sides)
{
    vtkNew<vtkTubeFilter> filter;
    filter->SetInputData(line);
    filter->SetRadius(radius);
    filter->SetNumberOfSides(sides);
    // Closes both ends, which would otherwise show the hollow inside of the tube.
    filter->CappingOn();
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(filter->GetOutput());
    return out;
}

// Merging shaft and head into one actor lets a caller recolour, shift or hide the whole arrow in
// one step, as buildFanDirectionArrow does. With lighting off, the colour looks the same from
// every side.
vtkSmartPointer<vtkActor> overlayActor(vtkPolyData* a, vtkPolyData* b, double r, double g,
                                       double bl)
{
    vtkNew<vtkAppendPolyData> append;
    append->AddInputData(a);
    append->AddInputData(b);
    append->Update();
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->ShallowCopy(append->GetOutput());
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(merged);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    property->SetOpacity(1.0);
    property->SetLighting(false);
    property->SetColor(r, g, bl);
    return actor;
}

// The caller works out all positions, and they have to agree: the shaft ends at the base of the
// cone, so `coneCentre` lies half of `coneHeight` beyond `shaftEnd`.
struct StraightArrow {
    QVector3D direction;  // unit
    QVector3D shaftStart;
    QVector3D shaftEnd;
    double tubeRadius;
    double coneHeight;
    double coneRadius;
    QVector3D coneCentre;
};

vtkSmartPointer<vtkActor> straightArrow(const StraightArrow& a, double r, double g, double b)
{
    vtkNew<vtkLineSource> line;
    line->SetPoint1(a.shaftStart.x(), a.shaftStart.y(), a.shaftStart.z());
    line->SetPoint2(a.shaftEnd.x(), a.shaftEnd.y(), a.shaftEnd.z());
    line->Update();
    vtkSmartPointer<vtkPolyData> shaft = tube(line->GetOutput(), a.tubeRadius, 18);
    vtkSmartPointer<vtkPolyData> head = cone(a.coneHeight, a.coneRadius, 24, a.direction, a.coneCentre);
    return overlayActor(shaft, head, r, g, b);
}

// Returns a borrowed pointer that lives only as long as the mapper's input. Refusing surfaces
// without points is what lets centreAndNormal divide by the point count.
vtkPolyData* actorSurface(vtkActor* actor)
{
    if (!actor || !actor->GetMapper())
        return nullptr;
    auto* surface = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
    return surface && surface->GetNumberOfPoints() > 0 ? surface : nullptr;
}

// The mean of the surface's points and the sum of its point normals.
void centreAndNormal(vtkPolyData* surface, QVector3D& centre, QVector3D& normal)
{
    // Must not be 0, because the sum is divided by it below. This is a plain mean of points, so
    // densely meshed parts of a patch pull the centre towards them.
    const vtkIdType count = surface->GetNumberOfPoints();
    QVector3D sum;
    double p[3];
    for (vtkIdType i = 0; i < count; ++i) {
        surface->GetPoint(i, p);
        sum += QVector3D(float(p[0]), float(p[1]), float(p[2]));
    }
    centre = sum / float(count);
    // Stays zero when the surface carries no point normals; callers test for that. The sum is left
    // unnormalised, so normals that cancel out also show up as a short vector.
    normal = QVector3D();
    if (vtkDataArray* normals = surface->GetPointData()->GetNormals()) {
        double n[3];
        for (vtkIdType i = 0; i < normals->GetNumberOfTuples(); ++i) {
            normals->GetTuple(i, n);
            normal += QVector3D(float(n[0]), float(n[1]), float(n[2]));
        }
    }
}

// Any other text, an empty one included, gets no rotation arc and is outlined as a box.
bool isCylinder(const QString& shape)
{
    return shape.compare(QLatin1String("cylinder"), Qt::CaseInsensitive) == 0 ||
           shape.compare(QLatin1String("cyl"), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool patchMatchesRegion(const QString& patchName, const QString& regionName)
{
    const QString patch = patchName.trimmed().toLower();
    const QString region = regionName.trimmed().toLower();
    // An empty region would reduce the tests below to the bare separator, so that a patch such as
    // "a_" would match it.
    if (patch.isEmpty() || region.isEmpty())
        return false;
    if (patch == region)
        return true;
    // The same separator must stand on both sides in the middle case. Region "inlet" matches
    // "inlet-1", "main_inlet" and "a_inlet_b", but neither "inlet2" nor "a-inlet_b".
    for (const QChar sep : {QLatin1Char('-'), QLatin1Char('_')})
        if (patch.startsWith(region + sep) || patch.endsWith(sep + region) ||
            patch.contains(sep + region + sep))
            return true;
    return false;
}

QVector3D surfaceAreaNormal(vtkPolyData* surface, bool reverse)
{
    if (!surface || surface->GetNumberOfCells() == 0)
        return {};
    double sum[3] = {0, 0, 0};
    // Each cross product is twice its triangle's area long, so large triangles weigh more without
    // a separate weight. The order of the corners decides which way it points.
    forEachTriangle(surface, [&](const double* p0, const double* p1, const double* p2) {
        double e1[3], e2[3], n[3];
        vtkMath::Subtract(p1, p0, e1);
        vtkMath::Subtract(p2, p0, e2);
        vtkMath::Cross(e1, e2, n);
        vtkMath::Add(sum, n, sum);
    });
    // Normalize returns the length from before scaling. A closed surface sums to about zero and
    // has no direction to report.
    if (vtkMath::Normalize(sum) <= 1e-12)
        return {};
    const QVector3D unit{float(sum[0]), float(sum[1]), float(sum[2])};
    return reverse ? -unit : unit;
}

WindwardFaces windwardCentroid(vtkPolyData* surface, const QVector3D& flowDir)
{
    WindwardFaces result;
    if (!surface || flowDir.lengthSquared() <= 1e-12f)
        return result;
    const QVector3D unit = flowDir.normalized();
    const double u[3] = {unit.x(), unit.y(), unit.z()};
    double weighted[3] = {0, 0, 0};
    double total = 0.0;
    // Runs over the triangles once, collecting the weighted centre and the bounds of the accepted
    // ones together.
    forEachTriangle(surface, [&](const double* p0, const double* p1, const double* p2) {
        double e1[3], e2[3], n[3];
        vtkMath::Subtract(p1, p0, e1);
        vtkMath::Subtract(p2, p0, e2);
        vtkMath::Cross(e1, e2, n);
        const double a = vtkMath::Norm(n);
        // Keeps a face only when its normal points against the flow by more than 1 percent of its
        // length, so faces lying edge-on do not flicker in and out by rounding. With flow (1, 0,
        // 0), a normal (-2, 0, 0) gives -2 against a limit of -0.02 and stays, while (0, 2, 0)
        // gives 0 and is skipped. The negated test also drops triangles of no area and NaN.
        if (!(a > 0) || vtkMath::Dot(u, n) >= -0.01 * a)
            return;
        // `total` is still 0 only at the first accepted triangle. Starting from its corner keeps
        // the zero-filled bounds from stretching the box to the origin.
        if (total == 0.0)
            for (int k = 0; k < 3; ++k)
                result.bounds[2 * k] = result.bounds[2 * k + 1] = p0[k];
        for (int k = 0; k < 3; ++k) {
            // `a` is twice the area, but the factor cancels in the division by `total`. Areas 1
            // and 3 with centres at x = 0 and x = 4 give (2 * 0 + 6 * 4) / 8 = 3.
            weighted[k] += a * (p0[k] + p1[k] + p2[k]) / 3.0;
            for (const double* p : {p0, p1, p2}) {
                result.bounds[2 * k] = std::min(result.bounds[2 * k], p[k]);
                result.bounds[2 * k + 1] = std::max(result.bounds[2 * k + 1], p[k]);
            }
        }
        total += a;
    });
    if (total > 0) {
        result.found = true;
        result.centroid =
            QVector3D(float(weighted[0] / total), float(weighted[1] / total), float(weighted[2] / total));
    }
    return result;
}

// The tip lies on the patch centre and the shaft trails upstream. A non-zero `flowDir` decides the
// direction, otherwise the normal does. Null means there is no usable surface, no direction, or no
// windward face for a free stream.
vtkSmartPointer<vtkActor> buildInletArrow(vtkActor* patchActor, const QVector3D& sceneCentre,
                                          const QVector3D& flowDir, bool freeStream,
                                          vtkPolyData* facesAsRead)
{
    vtkPolyData* surface = actorSurface(patchActor);
    if (!surface)
        return nullptr;
    QVector3D centre;
    QVector3D n;
    centreAndNormal(surface, centre, n);
    double box[6];
    // A free-stream patch can wrap the whole domain, so its mean point may lie far from any face.
    // Both the centre and the box that sets the arrow's size are taken from the windward faces
    // instead.
    if (freeStream) {
        const WindwardFaces windward = windwardCentroid(facesAsRead ? facesAsRead : surface, flowDir);
        if (!windward.found)
            return nullptr;
        centre = windward.centroid;
        std::copy(windward.bounds.begin(), windward.bounds.end(), box);
    } else {
        surface->GetBounds(box);
    }
    if (n.lengthSquared() <= 1e-12f && flowDir.lengthSquared() <= 1e-12f)
        return nullptr;
    n.normalize();
    // Makes the normal point away from the scene centre, so that -n leads into the domain
    // whichever way the faces were wound.
    if (QVector3D::dotProduct(centre - sceneCentre, n) < 0)
        n = -n;
    const double length = 0.7 * largestExtent(box);
    QVector3D d = flowDir.lengthSquared() > 1e-12f ? flowDir.normalized() : -n;
    if (d.lengthSquared() <= 1e-12f)
        return nullptr;
    d.normalize();
    // For an extent of 10 the length is 7 and the head 1.68 high. The shaft then runs from 7 to
    // 1.68 before the patch, and the cone is centred 0.84 before it, so its tip touches the patch.
    const double h = std::max(1e-4, 0.24 * length);
    const float L = float(length);
    return straightArrow({d, centre - d * L, centre - d * float(h), std::max(1e-4, 0.05 * length), h,
                          std::max(1e-4, 0.1 * length), centre - d * float(h / 2)},
                         0, 1, 0);
}

vtkSmartPointer<vtkActor> buildOutletArrow(vtkActor* patchActor, const QVector3D& sceneCentre)
{
    vtkPolyData* surface = actorSurface(patchActor);
    if (!surface)
        return nullptr;
    QVector3D centre;
    QVector3D n;
    centreAndNormal(surface, centre, n);
    // There is no flow direction to fall back on here, so a patch without usable normals gets no
    // arrow.
    if (n.lengthSquared() <= 1e-12f)
        return nullptr;
    n.normalize();
    if (QVector3D::dotProduct(centre - sceneCentre, n) < 0)
        n = -n;
    const double length = 0.7 * largestExtent(surface->GetBounds());
    // The reverse of the inlet: the tail sits on the patch and the tip lies outside. With an
    // extent of 10 the tip is 7 away and the shaft stops 1.68 short of it.
    const QVector3D tip = centre + n * float(length);
    if ((tip - centre).lengthSquared() <= 1e-12f)
        return nullptr;
    const QVector3D d = (tip - centre).normalized();
    const double h = std::max(1e-4, 0.24 * length);
    return straightArrow({d, centre, tip - d * float(h), std::max(1e-4, 0.05 * length), h,
                          std::max(1e-4, 0.1 * length), tip - d * float(h / 2)},
                         0, 0.4, 1);
}

vtkSmartPointer<vtkActor> buildFanDirectionArrow(vtkPolyData* surface, bool reverse)
{
    const QVector3D d = surfaceAreaNormal(surface, reverse);
    if (d.isNull())
        return nullptr;
    // buildInletArrow takes its surface from an actor, so a temporary one wraps it. The arrow has
    // its own geometry and does not depend on this actor afterwards.
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(surface);
    vtkNew<vtkActor> shown;
    shown->SetMapper(mapper);
    // `d` is a unit vector here, so it fixes the direction and the scene centre passed in has no
    // effect on the result.
    vtkSmartPointer<vtkActor> arrow = buildInletArrow(shown, QVector3D(), d, false);
    if (!arrow)
        return nullptr;
    // The arrow is 0.7 extents long with its tip on the patch. Moving it on by half of that makes
    // it pass through: an extent of 2 gives a length of 1.4 and a shift of 0.7.
    const QVector3D shift = d * float(0.35 * largestExtent(surface->GetBounds()));
    arrow->SetPosition(shift.x(), shift.y(), shift.z());
    arrow->GetProperty()->SetColor(0, 0, 0);
    arrow->SetPickable(false);
    return arrow;
}

vtkSmartPointer<vtkActor> buildFanSwirlArrow(vtkPolyData* surface, const strInterface& fan)
{
    const double alpha = fan.swirlAngle;
    // A swirl angle is usable only strictly between -90 and 90 degrees and not at zero, where
    // there is no turning to show.
    if (!std::isfinite(alpha) || std::abs(alpha) <= 1e-12 || std::abs(alpha) >= 90)
        return nullptr;
    const QVector3D d = surfaceAreaNormal(surface, fan.fanReverse);
    if (d.isNull())
        return nullptr;
    const double* box = surface->GetBounds();
    const QVector3D middle = midpoint(box);
    const double extent = largestExtent(box);
    const bool centreGiven =
        std::isfinite(fan.fanCenterX) && std::isfinite(fan.fanCenterY) && std::isfinite(fan.fanCenterZ);
    const QVector3D q = centreGiven ? QVector3D(float(fan.fanCenterX), float(fan.fanCenterY),
                                                float(fan.fanCenterZ))
                                    : middle;
    // Slides the centre along the fan axis into the plane of the patch's middle, keeping its
    // sideways position. With d = (0, 0, 1), q = (1, 1, 0) and middle = (0, 0, 5) the origin
    // becomes (1, 1, 5).
    const QVector3D origin = q + d * QVector3D::dotProduct(middle - q, d);
    const double hub = fan.hubDiameter;
    const double tip = fan.tipDiameter;
    // A quarter of the summed diameters is the mean radius of the blade ring: 0.2 and 0.6 give
    // 0.2. Missing or contradictory diameters fall back to a share of the patch size.
    const double radius = std::isfinite(hub) && std::isfinite(tip) && hub >= 0 && tip > hub
                              ? (hub + tip) / 4
                              : 0.3 * extent;
    // buildRotationArrow draws its arc at 1.2 times the zone's radius. Dividing first makes the
    // arc come out at `radius`; the two factors must change together.
    const float k = float(radius / 1.2);
    // The helper axis must not be nearly parallel to `d`, or the cross product below would be too
    // short to give a direction.
    const QVector3D b = std::abs(d.z()) > 0.95f ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1);
    const QVector3D p = QVector3D::crossProduct(d, b).normalized();
    mshZone zone;
    zone.zone_type = QStringLiteral("cylinder");
    const QVector3D rim = origin + p * k;
    const QVector3D top = origin + d * k;
    // Follows the cylinder zone's point order: base centre, a point on the rim, then the top
    // centre. The axis runs along `d`, so the sign of the angle is taken about the fan's
    // direction.
    zone.px1 = origin.x(), zone.py1 = origin.y(), zone.pz1 = origin.z();
    zone.px2 = rim.x(), zone.py2 = rim.y(), zone.pz2 = rim.z();
    zone.px3 = top.x(), zone.py3 = top.y(), zone.pz3 = top.z();
    vtkSmartPointer<vtkActor> arc = buildRotationArrow(zone, alpha);
    if (!arc)
        return nullptr;
    arc->GetProperty()->SetColor(0, 0, 0);
    arc->SetPickable(false);
    return arc;
}

vtkSmartPointer<vtkActor> buildRotationArrow(const mshZone& zone, double rpm)
{
    // Written as a negation so that a NaN speed is refused along with zero.
    if (!isCylinder(zone.zone_type) || !(std::abs(rpm) > 1e-12))
        return nullptr;
    const QVector3D base(zone.px1, zone.py1, zone.pz1);
    QVector3D a = QVector3D(zone.px3, zone.py3, zone.pz3) - base;
    const double height = a.length();
    const double radius = (QVector3D(zone.px2, zone.py2, zone.pz2) - base).length();
    if (height <= 1e-9 || radius <= 1e-9)
        return nullptr;
    a.normalize();
    const QVector3D b = std::abs(a.z()) > 0.95f ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1);
    const QVector3D u1 = QVector3D::crossProduct(a, b).normalized();
    // u1, u2 and the axis form a right-handed set, so a growing angle turns by the right-hand rule
    // about the line from base to top.
    const QVector3D u2 = QVector3D::crossProduct(a, u1).normalized();
    const double sense = rpm >= 0 ? 1.0 : -1.0;
    // Sweeping 300 degrees leaves a gap of 60, so the head does not run into the tail. Only the
    // sign of `rpm` matters, not its size.
    const double sweep = vtkMath::RadiansFromDegrees(300.0 * sense);
    const QVector3D origin = base + a * float(0.18 * height);
    const double r = std::max(1e-6, 1.2 * radius);
    auto onArc = [&](double theta) {
        return origin + u1 * float(r * std::cos(theta)) + u2 * float(r * std::sin(theta));
    };

    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    const int count = 48;
    lines->InsertNextCell(count);
    for (int i = 0; i < count; ++i) {
        // Dividing by count - 1 puts the last point exactly on the full sweep: 47 steps of about
        // 6.4 degrees. The cell was announced with `count` points, so exactly that many must
        // follow.
        const QVector3D point = onArc(double(i) / (count - 1) * sweep);
        lines->InsertCellPoint(points->InsertNextPoint(point.x(), point.y(), point.z()));
    }
    vtkNew<vtkPolyData> arcLine;
    arcLine->SetPoints(points);
    arcLine->SetLines(lines);
    vtkNew<vtkTubeFilter> shaftFilter;
    shaftFilter->SetInputData(arcLine);
    shaftFilter->SetRadius(std::max(0.01 * height, 0.05 * radius));
    shaftFilter->SetNumberOfSides(20);
    shaftFilter->CappingOn();
    shaftFilter->Update();

    const QVector3D end = onArc(sweep);
    // The derivative of onArc by the angle, with its sign following the turn, so the head points
    // along the motion. At +300 degrees it is 0.5 * u2 + 0.87 * u1.
    QVector3D t = float(sense) * (u2 * float(std::cos(sweep)) - u1 * float(std::sin(sweep)));
    if (t.lengthSquared() <= 1e-12f)
        t = u2;
    t.normalize();
    vtkSmartPointer<vtkPolyData> head = cone(std::max(0.06 * height, 0.22 * radius),
                                             std::max(0.025 * height, 0.1 * radius), 28, t, end);
    return overlayActor(shaftFilter->GetOutput(), head, 1, 0.55, 0.1);
}

vtkSmartPointer<vtkActor> buildZoneOutline(const mshZone& zone)
{
    vtkSmartPointer<vtkPolyData> outline = vtkSmartPointer<vtkPolyData>::New();
    auto actor = vtkSmartPointer<vtkActor>::New();
    // The first and third points are the ends of the axis, the second lies on the rim. Zero height
    // or radius would leave no shape or no axis to turn onto, hence the null.
    if (isCylinder(zone.zone_type)) {
        const double p1[3] = {zone.px1, zone.py1, zone.pz1};
        const double p2[3] = {zone.px2, zone.py2, zone.pz2};
        const double p3[3] = {zone.px3, zone.py3, zone.pz3};
        double a[3], rim[3];
        vtkMath::Subtract(p3, p1, a);
        vtkMath::Subtract(p2, p1, rim);
        const double height = vtkMath::Norm(a);
        const double radius = vtkMath::Norm(rim);
        if (height <= 1e-9 || radius <= 1e-9)
            return nullptr;
        vtkNew<vtkCylinderSource> source;
        source->SetRadius(radius);
        source->SetHeight(height);
        source->SetResolution(48);
        source->CappingOn();
        source->Update();
        outline->ShallowCopy(source->GetOutput());
        vtkNew<vtkTransform> place;
        place->PostMultiply();
        rotateOnto(place, kYAxis, a, kXAxis);
        // The source is centred on the origin, so it moves to the middle of the axis. From (0, 0,
        // 0) to (0, 0, 4) it turns 90 degrees about x and shifts to (0, 0, 2).
        place->Translate((p1[0] + p3[0]) / 2, (p1[1] + p3[1]) / 2, (p1[2] + p3[2]) / 2);
        // The placement lives on the actor, not in the points: reading the mapper's input gives
        // the cylinder still at the origin.
        actor->SetUserTransform(place);
    } else {
        vtkNew<vtkCubeSource> source;
        source->SetBounds(zone.xmin, zone.xmax, zone.ymin, zone.ymax, zone.zmin, zone.zmax);
        source->Update();
        outline->ShallowCopy(source->GetOutput());
    }
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(outline);
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    property->SetRepresentationToWireframe();
    property->SetColor(1, 1, 1);
    property->SetOpacity(1.0);
    property->SetLineWidth(2.5f);
    property->SetLighting(false);
    return actor;
}
