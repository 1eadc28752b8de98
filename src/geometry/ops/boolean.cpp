/*
 * Unites or subtracts two solids by cutting their triangulations against each other and rebuilding
 * solids from the kept pieces. Both bodies are tessellated and checked in their own units, then
 * moved into a shared normalised frame where the fixed tolerances apply. Fragments of both
 * operands go into one list, from which reconstructTopology fills the result using the centre and
 * size of that frame. Failures come back as a status and message.
 */
#include "geometry/ops/boolean.h"

#include "geometry/ops/booleanfragments.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/tessellation.h"
#include "geometry/ops/topology.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vrix::geometry {

namespace {

// The set and weld tolerances of the two attempts, in normalised coordinates; the second pair is
// the first times 0.01 and 0.001.
constexpr double kAttempts[2][2] = {{2e-11, 2e-9},
                                    {1.9999999999999998e-13, 2.0000000000000004e-12}};

// Puts the centre of the joint bounding box at the origin and scales its diagonal to 1. With a
// centre at x = 5 and a diagonal of 10, x = 10 becomes 0.5.
void normalise(SolidMesh& mesh, const Point3& centre, double inverse)
{
    for (Point3& v : mesh.vertices)
        v = scale(subtract(v, centre), inverse);
}

}  // namespace

BooleanResult triangulatedBoolean(const Solid& first, const Solid& second, std::int32_t operation,
                                  const std::vector<int>& firstKeepSeparate,
                                  const std::vector<int>& secondKeepSeparate,
                                  const BooleanOptions& options)
{
    BooleanResult result;
    try {
        if (!isValidSolid(first) || !isValidSolid(second)) {
            result.status = 2;
            result.message = "Select two valid solid bodies.";
            return result;
        }
        if (!std::isfinite(options.surfaceTolerance) || options.surfaceTolerance < 0 ||
            options.complexityLimit < 4)
            throw std::runtime_error("Invalid Boolean surface tolerance or complexity limit.");

        const auto boxA = boundingBox(first);
        const auto boxB = boundingBox(second);
        Bounds bounds;
        expandBounds(bounds, boxA.first);
        expandBounds(bounds, boxA.second);
        expandBounds(bounds, boxB.first);
        expandBounds(bounds, boxB.second);
        const Point3 centre = scale(add(bounds.min, bounds.max), 0.5);
        const double size = magnitude(subtract(bounds.max, bounds.min));
        if (!(std::isfinite(size) && size > 0 && isFinite(centre)))
            throw std::runtime_error("The body coordinates exceed the Boolean numerical range.");

        double tolerance = options.surfaceTolerance;
        // A tolerance of 0 is replaced by one taken from the smaller body, so that a large partner
        // does not coarsen it: diagonals 2 and 6 give 0.001.
        if (!(tolerance > 0)) {
            const double diagonalA = magnitude(subtract(boxA.second, boxA.first));
            const double diagonalB = magnitude(subtract(boxB.second, boxB.first));
            tolerance = 5e-4 * std::min(diagonalA, diagonalB);
        }

        double deflection = 0;
        SolidMesh meshA = tessellateAtTolerance(first, tolerance, deflection);
        SolidMesh meshB = tessellateAtTolerance(second, tolerance, deflection);
        if (meshA.triangles.empty() || meshB.triangles.empty())
            throw std::runtime_error("A body could not be tessellated into a closed surface.");
        // Has to run before normalising, because deflection is in the bodies' own units.
        for (const SolidMesh* mesh : {&meshA, &meshB}) {
            std::string error;
            if (!isValidMeshBody(*mesh, deflection, error))
                throw std::runtime_error(error);
        }

        const double inverse = 1.0 / size;
        normalise(meshA, centre, inverse);
        normalise(meshB, centre, inverse);
        const int facesA = faceCount(first);
        const int facesB = faceCount(second);
        // The second attempt, with tighter tolerances, runs just when reconstruction throws; a
        // throw while building the sets or collecting fragments ends the operation at once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const double setTolerance = kAttempts[attempt][0];
            const double weldTolerance = kAttempts[attempt][1];
            const auto setA =
                buildTriangleSet(meshA, facesA, firstKeepSeparate, true, setTolerance);
            const auto setB =
                buildTriangleSet(meshB, facesB, secondKeepSeparate, true, setTolerance);
            MeshFragments fragments;
            // Both calls append to the same list, so the complexity limit covers the fragments of
            // the two operands together.
            collectBooleanFragments(*setA, *setB, 0, operation, fragments, options.complexityLimit);
            collectBooleanFragments(*setB, *setA, 1, operation, fragments, options.complexityLimit);
            try {
                reconstructTopology(fragments, *setA, *setB, centre, size, deflection, result,
                                    weldTolerance);
                break;
            } catch (...) {
                // Removes what the failed reconstruction may have left, so the next attempt starts
                // empty and a final failure returns no partial solids.
                result.solids.clear();
                result.faceSources.clear();
                if (attempt == 1)
                    throw;
            }
        }
        result.status = 0;
        result.message = "Native triangulated Boolean completed.";
    } catch (...) {
        setFailed(result, std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
