/*
 * Cuts the source bodies out of an enclosure one after another and records, for every resulting
 * face, which original faces it came from. The three create functions first let the sources build
 * and check the enclosing shape, then pass it to enclosureFluidBody. A cut may split the fluid, so
 * the work is done on a list of pieces, each carrying its face history into the next cut. Failures
 * raised here, thrown exceptions included, come back as a result with status 2.
 */
#include "geometry/ops/enclosure.h"

#include "geometry/ops/failure.h"

#include <algorithm>

namespace vrix::geometry {

namespace {

BooleanResult failed(std::string message)
{
    BooleanResult result;
    result.status = 2;
    result.message = std::move(message);
    return result;
}

using FaceLists = std::vector<std::vector<FaceSource>>;

// One remaining part of the fluid. Entry f of sources lists the original faces behind face f of
// solid, so both members must be replaced together.
struct Piece {
    Solid solid;
    FaceLists sources;
};

BooleanResult subtractSources(const Solid& enclosure, const EnclosureSources& sources,
                              const EnclosureAssignments& assignments,
                              const BooleanOptions& options)
{
    // Checked up front because assignments is indexed by source below; an empty list means that no
    // source has faces to keep apart.
    if (!assignments.empty() && assignments.size() != sources.size())
        return failed("The enclosure face assignments do not match its input bodies.");
    std::vector<Piece> pieces(1);
    pieces[0].solid = enclosure;
    // Before any cut, each enclosure face is its own origin, with body number 0.
    for (int f = 0; f < faceCount(enclosure); ++f)
        pieces[0].sources.push_back({FaceSource{0, f}});

    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Solid& source = sources[i];
        // Numbered from 1, since 0 marks the enclosure in the face sources.
        const int body = static_cast<int>(i) + 1;
        const std::vector<int> keepSource =
            assignments.empty() ? std::vector<int>{} : assignments[i];
        std::vector<Piece> next;
        for (const Piece& piece : pieces) {
            // Lists every face index of the piece, 0, 1, 2 and so on, so that the cut is asked to
            // keep all of them apart, including faces left by earlier sources.
            std::vector<int> keepPiece(static_cast<std::size_t>(faceCount(piece.solid)));
            for (std::size_t f = 0; f < keepPiece.size(); ++f)
                keepPiece[f] = static_cast<int>(f);
            BooleanResult r =
                triangulatedBoolean(piece.solid, source, 1, keepPiece, keepSource, options);
            // One failed cut ends the whole operation with the Boolean's own status and message;
            // the pieces finished so far are dropped.
            if (r.status != 0)
                return r;
            if (r.faceSources.size() != r.solids.size())
                return failed("The enclosure Boolean returned incomplete face history.");
            for (std::size_t s = 0; s < r.solids.size(); ++s) {
                const Solid& solid = r.solids[s];
                const FaceLists& lists = r.faceSources[s];
                if (lists.size() != static_cast<std::size_t>(faceCount(solid)))
                    return failed("The enclosure Boolean returned incomplete face assignments.");
                Piece made;
                // The Boolean names faces relative to its two operands, so each origin is
                // translated to the original bodies. Operand 1 is the current source and becomes
                // its body number; operand 0 is a face of the piece and is replaced by that face's
                // recorded history. When cutting source 2, an origin (1, 5) becomes (2, 5), and
                // (0, 3) becomes whatever piece face 3 already stood for, perhaps (1, 4) from the
                // first cut.
                for (const auto& list : lists) {
                    std::vector<FaceSource> resolved;
                    for (const FaceSource& origin : list) {
                        if (origin.face < 0 || (origin.operand != 0 && origin.operand != 1))
                            return failed("The enclosure Boolean returned an invalid face source.");
                        if (origin.operand == 1) {
                            if (origin.face >= faceCount(source))
                                return failed("An enclosure body face could not be resolved.");
                            resolved.push_back({body, origin.face});
                            continue;
                        }
                        if (static_cast<std::size_t>(origin.face) >= piece.sources.size())
                            return failed("An enclosure face source could not be resolved.");
                        const auto& earlier = piece.sources[static_cast<std::size_t>(origin.face)];
                        resolved.insert(resolved.end(), earlier.begin(), earlier.end());
                    }
                    // Two piece faces may share an origin, for instance when an earlier cut split
                    // one enclosure face, so joining their histories can repeat an entry. Sorting
                    // comes first because std::unique removes only neighbouring duplicates.
                    std::sort(resolved.begin(), resolved.end());
                    resolved.erase(std::unique(resolved.begin(), resolved.end()), resolved.end());
                    made.sources.push_back(std::move(resolved));
                }
                made.solid = solid;
                // Every solid of the result becomes a piece of its own, and the next source is
                // subtracted from each of them.
                next.push_back(std::move(made));
            }
        }
        // The new list replaces the old only after all pieces are cut, so the current source meets
        // each piece once. An empty list means nothing of the enclosure is left, and the loop
        // stops there.
        pieces = std::move(next);
        if (pieces.empty())
            return failed("The enclosure has no fluid volume. Increase its size.");
    }

    BooleanResult result;
    result.status = 0;
    // Solids and face lists are appended in step, so index s means the same piece in both.
    for (Piece& piece : pieces) {
        result.solids.push_back(std::move(piece.solid));
        result.faceSources.push_back(std::move(piece.sources));
    }
    return result;
}

}  // namespace

BooleanResult enclosureFluidBody(const Solid& enclosure, const EnclosureSources& sources,
                                 const EnclosureAssignments& assignments,
                                 const BooleanOptions& options)
{
    try {
        return subtractSources(enclosure, sources, assignments, options);
    } catch (...) {
        return failed(failureMessage(std::current_exception()));
    }
}

BooleanResult createBoxEnclosure(const EnclosureSources& sources,
                                 const EnclosureClearances& clearances,
                                 const EnclosureAssignments& assignments,
                                 const BooleanOptions& options)
try {
    Solid shape;
    std::string message;
    // A shape that cannot be built, or does not contain the sources, ends here with the builder's
    // message, before any subtraction starts.
    if (!sources.boxEnclosure(clearances, shape, message))
        return failed(message);
    return enclosureFluidBody(shape, sources, assignments, options);
} catch (...) {
    return failed(failureMessage(std::current_exception()));
}

BooleanResult createCylinderEnclosure(const EnclosureSources& sources,
                                      const EnclosureCylinder& cylinder,
                                      const EnclosureAssignments& assignments,
                                      const BooleanOptions& options)
try {
    Solid shape;
    std::string message;
    if (!sources.cylinderEnclosure(cylinder, shape, message))
        return failed(message);
    return enclosureFluidBody(shape, sources, assignments, options);
} catch (...) {
    return failed(failureMessage(std::current_exception()));
}

BooleanResult createSphereEnclosure(const EnclosureSources& sources, const EnclosureSphere& sphere,
                                    const EnclosureAssignments& assignments,
                                    const BooleanOptions& options)
try {
    // The sphere's own checks, in the order and with the messages of the shape builder.
    Solid shape;
    std::string message;
    if (!sources.sphereEnclosure(sphere, shape, message))
        return failed(message);
    return enclosureFluidBody(shape, sources, assignments, options);
} catch (...) {
    return failed(failureMessage(std::current_exception()));
}

}  // namespace vrix::geometry
