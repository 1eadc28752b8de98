// STEP import (a slot of Geo) and export. Import accepts only complete sets of closed solids:
// every body becomes a simulation domain that must be watertight.
#include "geometry/kernel/occtbridge.h"
#include "geometry/model/geo.h"
#include "geometry/model/stepexport.h"
#include "geometry/model/stepmodule.h"
#include "platform/prompt.h"

#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// Looks the text up in the translation context "Geo", which the free functions here must name
// themselves because they have no tr() of their own.
QString geoText(const char* text)
{
    return QCoreApplication::translate("Geo", text);
}

// Shells that are not part of a solid, in explorer order.
void collectFreeShells(const TopoDS_Shape& shape, std::vector<TopoDS_Shell>& shells)
{
    // A shell ends the descent, and so does a solid, since it is neither a compound nor a
    // compsolid; its shells are therefore not collected. Loose faces are passed over as well,
    // which is why importStep() finishes with hasFaceOutsideShells().
    if (shape.ShapeType() == TopAbs_SHELL) {
        shells.push_back(TopoDS::Shell(shape));
        return;
    }
    if (shape.ShapeType() != TopAbs_COMPOUND && shape.ShapeType() != TopAbs_COMPSOLID)
        return;
    for (TopoDS_Iterator it(shape); it.More(); it.Next())
        collectFreeShells(it.Value(), shells);
}

// Why a file the STEP reader refused cannot be read, from what the file holds: its size, its
// first statement (every STEP file opens with "ISO-10303-21;") and its last.
QString stepFileProblem(const QString& path)
{
    // The checks run from the outermost cause inwards, and each relies on the ones before it: the
    // contents are looked at once the file is known to exist, open and hold something.
    QFile file(path);
    if (!file.exists())
        return geoText("The file does not exist.");
    if (!file.open(QIODevice::ReadOnly))
        return geoText("The file cannot be opened: %1").arg(file.errorString());
    const qint64 size = file.size();
    if (size == 0)
        return geoText("The file is empty.");
    // Trimming lets white space or blank lines before the opening statement pass.
    const QByteArray head = file.read(256).trimmed();
    if (!head.startsWith("ISO-10303-21"))
        return geoText("The file is not a STEP file: it does not begin with ISO-10303-21.");
    // Looks at the last 256 bytes, or the whole of a shorter file: 1000 bytes seek to 744, while
    // 100 bytes would give -156 and are held at 0. The end mark may be followed by line breaks, so
    // it is searched for within the block.
    file.seek(std::max<qint64>(0, size - 256));
    if (!file.read(256).contains("END-ISO-10303-21"))
        return geoText("The file is truncated: it ends before END-ISO-10303-21.");
    return geoText("The file's contents do not follow the STEP format.");
}

// Whether some face of the shape belongs to no shell.
bool hasFaceOutsideShells(const TopoDS_Shape& shape)
{
    // The map compares shapes without regard to orientation, so a face met reversed in the second
    // walk still counts as the one stored from its shell.
    TopTools_IndexedMapOfShape inShells;
    for (TopExp_Explorer shell(shape, TopAbs_SHELL); shell.More(); shell.Next())
        TopExp::MapShapes(shell.Current(), TopAbs_FACE, inShells);
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next())
        if (!inShells.Contains(face.Current()))
            return true;
    return false;
}

// Demands both closure, judged by the edges the faces share, and valid geometry. Faces that merely
// touch without sharing an edge do not close a shell, so importStep() sends such shells to sewing.
bool closedValidShell(const TopoDS_Shell& shell)
{
    BRepCheck_Shell check(shell);
    return check.Closed() == BRepCheck_NoError && BRepCheck_Analyzer(shell).IsValid();
}

// Turns the shells of one group into solids; false when any shell fails or a face of the
// group lies outside every shell.
bool solidsFromGroup(const TopoDS_Shape& group, std::vector<TopoDS_Shape>& solids)
{
    // Solids are gathered here first, so a group that fails halfway leaves the caller's list
    // unchanged.
    std::vector<TopoDS_Shape> made;
    for (TopExp_Explorer it(group, TopAbs_SHELL); it.More(); it.Next()) {
        const TopoDS_Shell& shell = TopoDS::Shell(it.Current());
        if (!closedValidShell(shell))
            return false;
        BRepBuilderAPI_MakeSolid maker(shell);
        if (!maker.IsDone())
            return false;
        TopoDS_Solid solid = maker.Solid();
        // Orientation comes before the volume test: OrientClosedSolid() turns the solid so that it
        // encloses finite space, and a solid built from an inward-facing shell would otherwise
        // measure negative.
        if (!BRepLib::OrientClosedSolid(solid) || !BRepCheck_Analyzer(solid).IsValid())
            return false;
        GProp_GProps properties;
        BRepGProp::VolumeProperties(solid, properties);
        // Written as a negated comparison so that zero and negative volumes are refused; the
        // finiteness test takes out NaN and infinity.
        if (!std::isfinite(properties.Mass()) || !(properties.Mass() > 0.0))
            return false;
        made.push_back(solid);
    }
    // A group without a shell, such as a sewing result that is a single face, skips the loop and
    // must not count as a success.
    if (made.empty())
        return false;
    if (hasFaceOutsideShells(group))
        return false;
    solids.insert(solids.end(), made.begin(), made.end());
    return true;
}

}  // namespace

void Geo::importStep(const QString& fileName)
{
    cancelAllCreation();
    const QString title = tr("STEP import");
    QString moduleError;
    // The module is fetched before the file is touched, so an installation that lacks it is
    // reported with the loader's reason and not as a bad file.
    const vrix::geometry::StepModule* step = vrix::geometry::stepModule(&moduleError);
    if (!step) {
        vrix::Prompt::warning(nullptr, title,
                              tr("Failed to read STEP file:\n%1\n\n%2").arg(fileName, moduleError));
        return;
    }
    try {
        TopoDS_Shape shape;
        std::string failure;
        // A file the reader refused gets a plain cause from stepFileProblem() beside the reader's
        // own text; the remaining failures concern geometry that was read, where looking at the
        // file's first and last bytes would explain nothing.
        switch (step->read(fileName.toUtf8().constData(), &shape, &failure)) {
        case VrixStepDone: break;
        case VrixStepNotRead:
            vrix::Prompt::warning(
                nullptr, title,
                tr("Failed to read STEP file:\n%1\n\n%2\n(STEP reader: %3.)")
                    .arg(fileName, stepFileProblem(fileName), QString::fromStdString(failure)));
            return;
        default:
            vrix::Prompt::warning(nullptr, title,
                                  tr("The STEP geometry could not be read or repaired:\n%1")
                                      .arg(QString::fromStdString(failure)));
            return;
        }
        if (shape.IsNull()) {
            vrix::Prompt::warning(nullptr, title,
                                  tr("STEP file was read, but contains no usable geometry."));
            return;
        }

        // Solids already in the file are taken as they are, at whatever depth they sit. The
        // explorer visits each occurrence, so a solid placed twice in an assembly gives two
        // bodies.
        std::vector<TopoDS_Shape> candidates;
        for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next())
            candidates.push_back(it.Current());

        // Each closed free shell is a group of its own. The open ones share one compound, because
        // they may close each other: a box stored as two open halves becomes one closed shell only
        // when both are sewn together.
        std::vector<TopoDS_Shape> groups;
        BRep_Builder builder;
        TopoDS_Compound openShells;
        builder.MakeCompound(openShells);
        bool anyOpen = false;
        std::vector<TopoDS_Shell> freeShells;
        collectFreeShells(shape, freeShells);
        for (const TopoDS_Shell& shell : freeShells) {
            if (closedValidShell(shell)) {
                groups.push_back(shell);
            } else {
                builder.Add(openShells, shell);
                anyOpen = true;
            }
        }
        if (anyOpen) {
            // Edges are joined within 1e-6, in the units of the shape. The last flag keeps
            // non-manifold sewing off, so an edge where more than two faces meet is reported as a
            // multiple edge and refused below.
            BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_True,
                                         Standard_False);
            sewing.Add(openShells);
            sewing.Perform();
            const TopoDS_Shape sewn = sewing.SewedShape();
            // A free edge has one face and a multiple edge more than two, so both counts must be
            // zero for a watertight result. One leftover edge refuses the whole file, even when
            // other shells closed.
            if (sewn.IsNull() || sewing.NbFreeEdges() != 0 || sewing.NbMultipleEdges() != 0) {
                vrix::Prompt::warning(
                    nullptr, title,
                    tr("The STEP file contains an open or non-manifold shell (%1 free edges, %2 "
                       "non-manifold edges after sewing).\n\nClose the missing boundary faces in "
                       "CAD and export STEP again. No geometry was imported.")
                        .arg(sewing.NbFreeEdges())
                        .arg(sewing.NbMultipleEdges()));
                return;
            }
            // The sewn shape may hold several shells; solidsFromGroup() makes a separate solid
            // from each.
            groups.push_back(sewn);
        }
        // Solids are added to the local candidates only, so a later group that fails still leaves
        // bodies_ as it was.
        for (const TopoDS_Shape& group : groups)
            if (!solidsFromGroup(group, candidates)) {
                vrix::Prompt::warning(
                    nullptr, title,
                    tr("The shell could not be converted into a valid closed solid.\n\nRepair its "
                       "faces and orientation in CAD and export STEP again. No geometry was "
                       "imported."));
                return;
            }
        // The second test catches loose faces, which neither the solids nor the free shells
        // covered. A file with one good solid and one stray face is thus refused whole, not
        // imported in part.
        if (candidates.empty() || hasFaceOutsideShells(shape)) {
            vrix::Prompt::warning(nullptr, title,
                                  tr("No complete set of closed solids was found in the STEP "
                                     "file.\n\nSimulation domains must be watertight. No geometry "
                                     "was imported."));
            return;
        }
        // Bodies are added only from here on, after the last refusal, which is what makes the
        // messages' "No geometry was imported" true.
        for (const TopoDS_Shape& solid : candidates) {
            geoBody body;
            body.name = makeName("Body");
            body.shape = solid;
            bodies_.append(body);
        }
        // Sent once, after the loop, so receivers get the complete list, earlier bodies included,
        // and no half-finished import.
        emit BodyToGeoWindow(bodies_);
    } catch (const Standard_Failure& failure) {
        vrix::Prompt::warning(nullptr, title,
                              tr("The STEP geometry could not be read or repaired:\n%1")
                                  .arg(QString::fromUtf8(failure.GetMessageString())));
    }
}

// One face without a surface is enough, so a solid that mixes both kinds of face counts as a mesh
// body. A solid without faces gives false.
bool hasFaceWithoutSurface(const TopoDS_Shape& solid)
{
    for (TopExp_Explorer it(solid, TopAbs_FACE); it.More(); it.Next())
        if (BRep_Tool::Surface(TopoDS::Face(it.Current())).IsNull())
            return true;
    return false;
}

bool writeStepFile(const QMap<QString, TopoDS_Shape>& shapes, const QString& filePath,
                   QString* errorMessage)
{
    // Returns false so that each failure can be reported and left in one statement; the text is
    // translated here and dropped when the caller gave no place for it.
    auto fail = [errorMessage](const char* text) {
        if (errorMessage)
            *errorMessage = geoText(text);
        return false;
    };
    if (filePath.trimmed().isEmpty())
        return fail("Output file path is empty.");
    try {
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        bool anySolid = false;
        // QMap iterates by ascending key, which fixes the order of the solids in the file. Null
        // shapes and shapes without a solid add nothing, and the export fails only if no solid is
        // left at the end.
        for (const TopoDS_Shape& shape : shapes) {
            if (shape.IsNull())
                continue;
            for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next()) {
                TopoDS_Shape solid = it.Current();
                if (hasFaceWithoutSurface(solid)) {
                    // Tested and converted solid by solid, so exact solids in the same shape keep
                    // their surfaces. The result replaces only the local handle; the caller's
                    // shapes stay as they are.
                    solid = vrix::geometry::meshToOcctSolid(solid);
                    if (solid.IsNull())
                        return fail("The mesh could not be converted to a valid faceted STEP "
                                    "solid. The project geometry was retained.");
                }
                builder.Add(compound, solid);
                anySolid = true;
            }
        }
        if (!anySolid)
            return fail("No solid geometry is available to export.");

        const vrix::geometry::StepModule* step = vrix::geometry::stepModule();
        if (!step)
            return fail("Failed to write STEP file.");

        // Written beside the target and renamed over it: a failure leaves the target as it was.
        const QFileInfo target(filePath);
        // The temporary file sits in the target's own directory because a rename cannot cross file
        // systems. For "part.step" the name is "part.step." followed by six random characters.
        QTemporaryFile staged(target.absoluteDir().filePath(target.fileName() + ".XXXXXX"));
        // From here to the rename, each early return and exception deletes the temporary file when
        // the object goes out of scope.
        staged.setAutoRemove(true);
        if (!staged.open())
            return fail("Failed to write STEP file.");
        // QTemporaryFile creates its file for the owner alone and the rename keeps the
        // permissions, so without this other users could not read the exported file.
        staged.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // The module opens the file by name, so this handle is closed first; closing neither
        // deletes the file nor forgets its name.
        staged.close();
        // The result codes are shared with reading: for a write, VrixStepNotRead means that the
        // geometry could not be handed to the writer.
        switch (step->write(&compound, staged.fileName().toUtf8().constData())) {
        case VrixStepDone: break;
        case VrixStepNotRead: return fail("Failed to transfer geometry to STEP writer.");
        default: return fail("Failed to write STEP file.");
        }
        std::error_code error;
        // UTF-16 paths keep names with non-ASCII characters intact whatever the locale. The
        // overload with an error code is used because the handler below catches only
        // Standard_Failure, so a file system exception would escape.
        std::filesystem::rename(std::filesystem::path(staged.fileName().toStdU16String()),
                                std::filesystem::path(target.absoluteFilePath().toStdU16String()),
                                error);
        if (error)
            return fail("Failed to write STEP file.");
        // The temporary name no longer belongs to this object after the rename, so its automatic
        // removal is switched off.
        staged.setAutoRemove(false);
        return true;
    } catch (const Standard_Failure&) {
        return fail("Failed to write STEP file.");
    }
}
