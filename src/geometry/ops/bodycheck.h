#pragma once

// The check of a model's bodies before meshing: validity, sound closed boundaries, small faces
// and short edges, duplicates and overlaps, and the body-count and connection rules of the
// simulation type. Runs on the caller's worker thread.

#include "geometry/kernel/solid.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vrix::geometry {

struct BodyCheckMode {
    enum : int { None = 0, Fluid = 1, ConjugateHeatTransfer = 2 };
};

struct BodyCheckIssueKind {
    enum : std::int32_t {
        InvalidBody = 0,
        InvalidBoundary = 1,
        SelfIntersection = 2,
        SmallFace = 3,
        ShortEdge = 4,
        DuplicateBody = 5,
        OverlappingBodies = 6,
        OverlapCheckIncomplete = 7,
        BodyCheckIncomplete = 8,
        InvalidFluidBodyCount = 9,
        InvalidChtBodyCount = 10,
        DisconnectedBodies = 11,
        ConnectivityCheckIncomplete = 12
    };
};

// The body index of an issue about the model as a whole.
constexpr std::uint64_t kWholeModel = std::numeric_limits<std::uint64_t>::max();

struct BodyCheckSummary {
    bool usable = false;
    Point3 boundsMin{0, 0, 0};
    Point3 boundsMax{0, 0, 0};
    double totalFaceArea = 0;
    double volume = 0;
    std::int32_t faceCount = 0;
    double shortestEdgeLength = 0;
    double smallestFaceArea = 0;
    std::int32_t smallestFace = -1;
    std::vector<Point3> shortestEdge;
};

struct BodyCheckIssue {
    std::int32_t kind = 0;
    std::uint64_t body = 0;
    std::int32_t otherBody = -1;
    std::int32_t face = -1;
    double value = 0;
    std::uint64_t count = 0;
    std::string message;
};

struct BodyCheckReport {
    std::vector<BodyCheckSummary> bodies;
    std::vector<BodyCheckIssue> issues;
    std::vector<std::vector<std::size_t>> groups;
    bool cancelled = false;
};

// True when the check must stop; may be empty.
using BodyCheckCancel = std::function<bool()>;

BodyCheckReport checkBodies(const std::vector<Solid>& bodies, const BodyCheckCancel& cancel,
                            int mode);

BodyCheckIssue& addBodyCheckIssue(BodyCheckReport& report, std::int32_t kind, std::uint64_t body,
                                  const std::string& message = {});
bool bodyCheckCancelled(const BodyCheckCancel& cancel, BodyCheckReport& report);

}  // namespace vrix::geometry
