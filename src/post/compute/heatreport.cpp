/*
 * Computes the conductive heat flux, minus conductivity times temperature gradient, in the cells
 * of a solved time, and integrates it over surfaces. prepareHeatReportData reads the material of
 * each region and has OpenFOAM write the gradient, then loads the needed fields and passes a copy
 * to computeHeatFluxArrays. That walk adds the array "vrixHeatFlux", which integrateSurfaceHeat
 * looks up by name, so a surface must be derived from data that has been through it. Materials are
 * keyed by region name, and the empty name means the default region.
 */
#include "post/compute/heatreport.h"

#include "platform/openfoam.h"
#include "post/compute/fieldarrays.h"
#include "post/compute/foamrun.h"
#include "post/compute/resultreader.h"
#include "post/compute/wallyplus.h"
#include "setup/model/casetext.h"

#include <vtkCellData.h>
#include <vtkDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector3D>

#include <cmath>
#include <functional>

namespace {

// An empty region adds nothing, so one path expression serves both "constant/polyMesh" and
// "constant/fluid/polyMesh".
QString regionPart(const QString& region)
{
    return region.isEmpty() ? QString() : QLatin1Char('/') + region;
}

const QString kDataError = QStringLiteral(
    "Heat-report data is missing or invalid (temperature, gradient, species fractions, or "
    "turbulent diffusivity), or temperature is outside the material's JANAF interval.");

vtkDataArray* cellArray(vtkDataSet* data, const QString& name, int components)
{
    vtkDataArray* array = findFieldArray(data->GetCellData(), name);
    // An array of the wrong shape counts as missing, which keeps the per-cell reads below within
    // its bounds.
    if (!array || array->GetNumberOfComponents() != components ||
        array->GetNumberOfTuples() != data->GetNumberOfCells())
        return nullptr;
    return array;
}

// Adds the flux array to one leaf data set. A missing field or a conductivity that cannot be
// computed ends it before the array is added.
bool heatFluxOfCellSet(vtkDataSet* cells, const HeatMaterial& m)
{
    const vtkIdType n = cells->GetNumberOfCells();
    vtkDataArray* gradient = cellArray(cells, QStringLiteral("vrixGradT"), 3);
    vtkDataArray* temperature = cellArray(cells, QStringLiteral("T"), 1);
    if (!gradient || !temperature)
        return false;
    vtkDataArray* alphat = nullptr;
    if (m.turbulent) {
        alphat = cellArray(cells, QStringLiteral("alphat"), 1);
        // A solid has no turbulent part, so it may lack alphat even when the region's model is
        // turbulent; other materials may not. In a laminar case the field is not looked up.
        const bool solid = m.species.isEmpty() && !(m.diffusivityFactor > 0.0);
        if (!alphat && !solid)
            return false;
    }
    QList<vtkDataArray*> fractions;
    // Collected in the order of the species list, which effectiveConductivity relies on.
    if (m.speciesFromFields)
        for (const HeatSpecies& s : m.species) {
            vtkDataArray* y = cellArray(cells, s.name, 1);
            if (!y)
                return false;
            fractions << y;
        }
    // A pure mixture reads no fraction fields, so its single species keeps the weight 1.
    QList<double> y(m.species.size(), 1.0);
    vtkNew<vtkDoubleArray> flux;
    flux->SetName("vrixHeatFlux");
    flux->SetNumberOfComponents(3);
    flux->SetNumberOfTuples(n);
    bool ok = true;
    for (vtkIdType i = 0; i < n; ++i) {
        const double at = alphat ? alphat->GetComponent(i, 0) : 0.0;
        for (int j = 0; j < fractions.size(); ++j)
            y[j] = fractions[j]->GetComponent(i, 0);
        double k = 0.0;
        if (!m.effectiveConductivity(temperature->GetComponent(i, 0), y, at, &k))
            return false;
        double q[3];
        for (int c = 0; c < 3; ++c) {
            // Heat flows against the gradient: k 0.5 and a gradient of 200 K/m give -100 W/m².
            q[c] = -k * gradient->GetComponent(i, c);
            ok = ok && std::isfinite(q[c]);
        }
        ok = ok && std::isfinite(at);
        flux->SetTuple(i, q);
    }
    cells->GetCellData()->AddArray(flux);
    return ok;
}

}  // namespace

// Makes sure the gradient file of one region and time exists and is current, running postProcess
// only when it is not. On false, `error` holds the text for the user.
bool runTemperatureGradient(const QString& caseDir, const QString& timeFolder,
                            const QString& region,
                            const vrix::platform::OpenFoamInstall& openFoam, QString* error)
{
    const QString timeDir = caseDir + QLatin1Char('/') + timeFolder + regionPart(region);
    const QString gradient = timeDir + QStringLiteral("/vrixGradT");
    // The gradient depends on the temperature, the mesh and the discretisation schemes, so a
    // change to one of them makes an existing file stale. Paths that do not exist, such as the
    // mesh in the time folder of a static case, are ignored.
    const QDateTime newest = newestModification(
        {timeDir + QStringLiteral("/T"),
         caseDir + QStringLiteral("/constant") + regionPart(region) + QStringLiteral("/polyMesh/points"),
         caseDir + QStringLiteral("/system") + regionPart(region) + QStringLiteral("/fvSchemes"),
         timeDir + QStringLiteral("/polyMesh/points")});
    if (isFreshOutput(gradient, newest))
        return true;
    if (!openFoam.hasExecutable(QStringLiteral("postProcess"))) {
        *error = QStringLiteral("OpenFOAM postProcess is unavailable for heat-transfer reports.");
        return false;
    }
    QString dictionary = QStringLiteral(
        "FoamFile { version 2.0; format ascii; class dictionary; object heatReport; }\n"
        "functions { vrixHeatGradient { type grad; libs (\"libfieldFunctionObjects\"); ");
    // The function object names its region itself, in addition to the command-line option given
    // below.
    if (!region.isEmpty())
        dictionary += QStringLiteral("region \"%1\"; ").arg(region);
    dictionary += QStringLiteral("field T; result vrixGradT; } }\n");
    const FoamRunOutcome run = runWithDictionary(
        openFoam, QStringLiteral("postProcess"), caseDir,
        caseDir + QStringLiteral("/system/vrixHeatReport-XXXXXX"), dictionary.toUtf8(),
        [&](const QString& file) {
            // The time is passed as the folder's own name, so that the tool selects the same
            // folder in which the result is then looked for.
            QStringList arguments{QStringLiteral("-case"), QDir::fromNativeSeparators(caseDir),
                                  QStringLiteral("-time"), timeFolder, QStringLiteral("-dict"),
                                  file, QStringLiteral("-fields"), QStringLiteral("(T)")};
            if (!region.isEmpty())
                arguments << QStringLiteral("-region") << region;
            return arguments;
        },
        caseDir + QStringLiteral("/log.vrixHeatGradient"));
    if (run.status == FoamRunOutcome::NoDictionary) {
        *error = QStringLiteral("Cannot create the heat-transfer report dictionary.");
        return false;
    }
    if (run.status == FoamRunOutcome::NotStarted) {
        *error = QStringLiteral("Cannot start OpenFOAM for the heat-transfer report: ") +
                 run.startError;
        return false;
    }
    // A zero exit code is not enough: the file must also be there, hold data and be no older than
    // the inputs.
    if (!run.succeeded || !isFreshOutput(gradient, newest)) {
        *error = QStringLiteral(
            "Temperature-gradient calculation failed; see Solution/log.vrixHeatGradient.");
        return false;
    }
    return true;
}

vtkSmartPointer<vtkMultiBlockDataSet>
prepareHeatReportData(const QString& caseDir, const QString& timeText,
                      const vrix::platform::OpenFoamInstall& openFoam, QString* error)
{
    error->clear();
    // The time folder by value: a time shown as 0.1 may be saved as 0.100000.
    QString folder = findTimeFolder(caseDir, timeText);
    // Without a matching folder the given text is tried as it stands, and the search for T below
    // decides whether it is usable.
    if (folder.isEmpty())
        folder = timeText.trimmed();
    const QString timeDir = caseDir + QLatin1Char('/') + folder;
    QStringList regions;
    // A T directly in the time folder means a single-region case, stored under the empty name.
    // Otherwise each subfolder with its own T is a region: 100/fluid/T and 100/solid/T give
    // "fluid" and "solid".
    if (QFileInfo::exists(timeDir + QStringLiteral("/T"))) {
        regions << QString();
    } else {
        for (const QString& sub : QDir(timeDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                          QDir::Unsorted))
            if (QFileInfo::exists(timeDir + QLatin1Char('/') + sub + QStringLiteral("/T")))
                regions << sub;
    }
    if (regions.isEmpty()) {
        *error = QStringLiteral("No solved temperature field is available.");
        return nullptr;
    }
    // The open end of the pattern takes solver names such as buoyantBoussinesqSimpleFoam and
    // buoyantBoussinesqPimpleFoam.
    static const QRegularExpression boussinesq(
        QStringLiteral(R"(\bapplication\s+buoyantBoussinesq\w*\s*;)"));
    const bool isBoussinesq =
        boussinesq.match(readFileWithoutComments(caseDir + QStringLiteral("/system/controlDict")))
            .hasMatch();
    QMap<QString, HeatMaterial> materials;
    for (const QString& region : std::as_const(regions)) {
        HeatMaterial material;
        // The material comes before the gradient, so a region with an unreadable model fails
        // without starting OpenFOAM for it. The Boussinesq model applies to the default region
        // only.
        if (!readHeatMaterial(caseDir + QStringLiteral("/constant") + regionPart(region),
                              region.isEmpty() && isBoussinesq, &material)) {
            *error = QStringLiteral(
                         "Heat reports cannot read the thermal material model in region '%1'.")
                         .arg(region.isEmpty() ? QStringLiteral("default") : region);
            return nullptr;
        }
        materials.insert(region, material);
        if (!runTemperatureGradient(caseDir, folder, region, openFoam, error))
            return nullptr;
    }

    VtkMessageCapture capture;
    // The gradient files must be on disk before the reader loads the time, so this follows the
    // loop over the regions.
    auto reader = newResultReader(caseDir + QStringLiteral("/case.foam"));
    reader->SetCreateCellToPoint(0);
    // Only the arrays the flux needs are switched on, which spares the memory and time of the
    // remaining cell fields.
    reader->DisableAllCellArrays();
    for (const char* name : {"vrixGradT", "alphat", "T"})
        reader->SetCellArrayStatus(name, 1);
    // The species of a pure mixture is called "mixture" and has no field of that name to load.
    for (const HeatMaterial& material : std::as_const(materials))
        if (material.speciesFromFields)
            for (const HeatSpecies& s : material.species)
                reader->SetCellArrayStatus(s.name.toUtf8().constData(), 1);
    const QList<double> times = resultTimeValues(reader);
    double time = 0.0;
    // An unmatched time leaves the output null and ends in the general data error below.
    vtkMultiBlockDataSet* output =
        matchSavedTime(times, timeText, &time) ? readResultAt(reader, times, time) : nullptr;
    int processed = 0;
    auto data = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    if (output) {
        // The copy keeps the added arrays out of the reader's own output and does not depend on
        // the reader, which is local.
        data->DeepCopy(output);
        // A tree with no cells passes the walk without an error, so the count must also be above
        // zero.
        if (computeHeatFluxArrays(data, materials, &processed) && processed > 0)
            return data;
    }
    *error = kDataError;
    return nullptr;
}

// Walks the block tree and adds the flux to the leaves. `processed` is only incremented, so the
// caller sets it to zero first; after a failure the leaves already done keep their arrays.
bool computeHeatFluxArrays(vtkMultiBlockDataSet* data, const QMap<QString, HeatMaterial>& materials,
                           int* processed)
{
    bool ok = true;
    std::function<void(vtkMultiBlockDataSet*, const QString&)> visit =
        [&](vtkMultiBlockDataSet* block, const QString& inherited) {
            for (unsigned int i = 0; i < block->GetNumberOfBlocks(); ++i) {
                QString region = inherited;
                // A block named like a material switches the region for itself and its
                // descendants; other names inherit it. Under "fluid", a block "internalMesh"
                // therefore still uses the fluid's material, and in a single-region case the empty
                // name is carried down.
                if (block->HasMetaData(i) && block->GetMetaData(i)->Has(vtkCompositeDataSet::NAME())) {
                    const QString name =
                        QString::fromUtf8(block->GetMetaData(i)->Get(vtkCompositeDataSet::NAME()));
                    if (materials.contains(name))
                        region = name;
                }
                vtkDataObject* child = block->GetBlock(i);
                if (auto* sub = vtkMultiBlockDataSet::SafeDownCast(child)) {
                    visit(sub, region);
                    continue;
                }
                auto* cells = vtkDataSet::SafeDownCast(child);
                // An empty leaf, such as a patch without faces, is skipped and is no failure. Once
                // something has failed, the remaining leaves are skipped too.
                if (!cells || cells->GetNumberOfCells() == 0 || !ok)
                    continue;
                // A leaf whose region has no material fails the whole computation, so that a
                // report does not silently omit part of the case.
                if (!materials.contains(region) || !heatFluxOfCellSet(cells, materials[region])) {
                    ok = false;
                    continue;
                }
                ++*processed;
            }
        };
    visit(data, QString());
    return ok;
}

// Sums area and heat rate over a surface. A patch uses the orientation of its own faces; another
// surface uses the given plane normal, which must not be near zero. The early returns leave `ok`
// unset.
SurfaceHeat integrateSurfaceHeat(vtkPolyData* surface, bool isPatch,
                                 const std::array<float, 3>& planeNormal)
{
    SurfaceHeat heat;
    const QVector3D n(planeNormal[0], planeNormal[1], planeNormal[2]);
    if (!surface || surface->GetNumberOfCells() == 0 || (!isPatch && n.lengthSquared() < 1e-20f))
        return heat;
    // Polygons become triangles that carry the cell data of the polygon they came from, so the
    // flux can be read by triangle index.
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputData(surface);
    triangulate->Update();
    vtkPolyData* triangles = triangulate->GetOutput();
    vtkDataArray* flux = triangles->GetCellData()->GetArray("vrixHeatFlux");
    if (!flux || flux->GetNumberOfComponents() != 3)
        return heat;
    const QVector3D unit = n.normalized();
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < triangles->GetNumberOfCells(); ++c) {
        triangles->GetCellPoints(c, ids);
        // The filter can pass vertices and lines through, and these have no area.
        if (ids->GetNumberOfIds() != 3)
            continue;
        double p0[3], p1[3], p2[3], q[3];
        triangles->GetPoint(ids->GetId(0), p0);
        triangles->GetPoint(ids->GetId(1), p1);
        triangles->GetPoint(ids->GetId(2), p2);
        flux->GetTuple(c, q);
        const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        // The cross product of two edges is normal to the triangle and twice as long as its area.
        const double cr[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                              u[0] * v[1] - u[1] * v[0]};
        const double area = 0.5 * std::hypot(cr[0], cr[1], cr[2]);
        // For the triangle (0,0,0), (1,0,0), (0,1,0) the product is (0,0,1) and the area 0.5. A
        // flux of (0,0,-100) gives +50 on a patch, where flux against the face normal counts as
        // positive, and -50 on a plane with normal (0,0,1), where flux along the normal does. The
        // plane's fixed normal makes the result independent of the triangles' winding.
        const double rate = isPatch ? -(q[0] * cr[0] + q[1] * cr[1] + q[2] * cr[2]) / 2.0
                                    : (q[0] * unit.x() + q[1] * unit.y() + q[2] * unit.z()) * area;
        // One non-finite triangle stops the sum, and the partial totals are returned without `ok`.
        if (!std::isfinite(rate) || !std::isfinite(area))
            return heat;
        heat.area += area;
        heat.rate += rate;
    }
    // A surface of degenerate triangles only has zero area and is not a usable result.
    heat.ok = heat.area > 0.0;
    return heat;
}
