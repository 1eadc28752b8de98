/*
 * Works out mass flow, temperature rise, volume, conducted heat and face heights for a region of a
 * solved case from its written files. Where cell volumes or centres are needed, postProcess runs
 * first and writes them into the time folder, from which they are then read like any other field.
 * The checking functions return void and hand results back by reference, as gtest's ASSERT macros
 * require. A failed ASSERT leaves only the helper itself, so a caller must look for a fatal
 * failure before using the result.
 */
#include "e2eregions.h"

#include "e2emesh.h"

#include "setup/model/foamcases.h"
#include "setup/model/meshreaders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vrix::e2e {

using vrix::test::fileBytes;
using vrix::test::internalValues;
using vrix::test::patchFaces;
using vrix::test::patchValues;
using vrix::test::runFoamTool;

double internalSum(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    // Only a nonuniform scalar list matches. Anything else leaves the capture empty and the sum 0,
    // the same as a file that cannot be opened; regionVolume rejects that 0.
    static const QRegularExpression list(
        QStringLiteral("internalField\\s+nonuniform\\s+List<scalar>\\s*\\d+\\s*\\(([^)]*)\\)"));
    const QRegularExpressionMatch m = list.match(QString::fromUtf8(in.readAll()));
    double sum = 0;
    for (const QString& number :
         m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        sum += number.toDouble();
    return sum;
}

double thermoValue(const QString& solution, const QString& region, const QString& key)
{
    // The key goes into the pattern unescaped, so it must be a plain word such as "Cp".
    const QRegularExpression entry(QStringLiteral("\\b%1\\s+([0-9.eE+-]+)\\s*;").arg(key));
    const QRegularExpressionMatch m = entry.match(QString::fromUtf8(
        fileBytes(solution + "/constant/" + region + "/thermophysicalProperties")));
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

// The mass flows are added to what `fluid` already holds, so it must come in with its zero
// defaults.
void readFluidSide(const QString& solution, const QString& time, const QString& region,
                   FluidSide& fluid)
{
    const QString at = solution + "/" + time + "/" + region;
    const QString boundary = solution + "/constant/" + region + "/polyMesh/boundary";
    const int inletFaces = patchFaces(boundary, "inlet");
    const int outletFaces = patchFaces(boundary, "outlet");
    ASSERT_GT(inletFaces, 0);
    ASSERT_GT(outletFaces, 0);
    const QList<double> phiIn = patchValues(at + "/phi", "inlet", inletFaces);
    const QList<double> phiOut = patchValues(at + "/phi", "outlet", outletFaces);
    const QList<double> tIn = patchValues(at + "/T", "inlet", inletFaces);
    const QList<double> tOut = patchValues(at + "/T", "outlet", outletFaces);
    ASSERT_EQ(phiIn.size(), inletFaces);
    ASSERT_EQ(tIn.size(), inletFaces);
    ASSERT_EQ(phiOut.size(), outletFaces);
    ASSERT_EQ(tOut.size(), outletFaces);
    double heatIn = 0, heatOut = 0;
    for (int i = 0; i < inletFaces; ++i) {
        // OpenFOAM's boundary fluxes are positive outwards, so inflow is negative and is
        // subtracted. Fluxes of -0.2 and -0.3 at 300 and 310 K give massIn 0.5, heatIn 60 + 93 =
        // 153 and an inlet temperature of 306 K.
        fluid.massIn -= phiIn[i];
        heatIn -= phiIn[i] * tIn[i];
    }
    for (int i = 0; i < outletFaces; ++i) {
        fluid.massOut += phiOut[i];
        heatOut += phiOut[i] * tOut[i];
    }
    ASSERT_GT(fluid.massIn, 0);
    ASSERT_GT(fluid.massOut, 0);
    fluid.inletT = heatIn / fluid.massIn;
    // Each side is divided by its own mass flow, so a small imbalance between inlet and outlet
    // does not pass for a temperature change.
    fluid.rise = heatOut / fluid.massOut - fluid.inletT;
    fluid.cp = thermoValue(solution, region, "Cp");
    ASSERT_TRUE(std::isfinite(fluid.cp));
}

void regionVolume(const QString& solution, const QString& time, const QString& region,
                  double& volume)
{
    ASSERT_TRUE(runFoamTool(solution, "postProcess",
                            {"-func", "writeCellVolumes", "-region", region, "-time", time}));
    // V exists only once the postProcess run above has written it for this time and region.
    volume = internalSum(solution + "/" + time + "/" + region + "/V");
    ASSERT_GT(volume, 0);
}

void conductedOut(const QString& solution, const QString& time, const QString& region,
                  const QString& patch, double& heat)
{
    ASSERT_TRUE(runFoamTool(solution, "postProcess",
                            {"-func", "writeCellCentres", "-region", region, "-time", time}));
    const QString at = solution + "/" + time + "/" + region;
    const QString mesh = solution + "/constant/" + region + "/polyMesh";
    int32_t start = -1, count = 0;
    for (const PatchFaceRange& range : readPatchFaceRanges(mesh + "/boundary"))
        if (range.name == patch) {
            start = range.startFace;
            count = range.nFaces;
        }
    ASSERT_GT(count, 0) << patch.toStdString();
    // The owner cell of each face.
    static const QRegularExpression list(QStringLiteral("\\n(\\d+)\\s*\\n\\(([^)]*)\\)"));
    const QRegularExpressionMatch owners =
        list.match(QString::fromUtf8(fileBytes(mesh + "/owner")));
    ASSERT_TRUE(owners.hasMatch());
    const QStringList owner =
        owners.captured(2).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // The owner list covers the whole mesh and is indexed by mesh face, start + i, so it must
    // reach the patch's last face: start 400 and count 20 need at least 420 entries.
    ASSERT_GE(owner.size(), start + count);
    const std::vector<std::array<double, 3>> areas = patchAreaVectors(mesh, patch);
    ASSERT_EQ(int(areas.size()), count);
    const QList<double> T = internalValues(at + "/T", 0);
    const QList<double> Tf = patchValues(at + "/T", patch, count);
    QList<double> cell[3], centre[3];
    const char* axes[3] = {"/Cx", "/Cy", "/Cz"};
    for (int k = 0; k < 3; ++k) {
        cell[k] = internalValues(at + axes[k], 0);
        centre[k] = patchValues(at + axes[k], patch, count);
        // With these sizes equal, the one check of P against T.size() in the loop below covers
        // cell[k][P] too.
        ASSERT_EQ(cell[k].size(), T.size());
        ASSERT_EQ(centre[k].size(), count);
    }
    ASSERT_FALSE(T.isEmpty());
    ASSERT_EQ(Tf.size(), count);
    const double conductivity = thermoValue(solution, region, "mu") *
                                thermoValue(solution, region, "Cp") /
                                thermoValue(solution, region, "Pr");
    // A missing property is NaN and stays NaN through the product and quotient, so this one test
    // catches any of the three.
    ASSERT_TRUE(std::isfinite(conductivity) && conductivity > 0);
    heat = 0;
    for (int i = 0; i < count; ++i) {
        const int P = owner[start + i].toInt();
        ASSERT_LT(P, T.size());
        const auto& S = areas[size_t(i)];
        const double magS = std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]);
        // The distance from cell centre to face centre is taken along the face's unit normal; a
        // sideways offset between the two adds nothing.
        double normalDistance = 0;
        for (int k = 0; k < 3; ++k)
            normalDistance += S[k] / magS * (centre[k][i] - cell[k][P]);
        // Positive when the cell is hotter than the face. With conductivity 0.03, area 0.01, 310 K
        // against 300 K and a distance of 0.001, the face adds 0.03 * 0.01 * 10 / 0.001 = 3 W.
        heat += conductivity * magS * (T[P] - Tf[i]) / normalDistance;
    }
}

QString lastWrittenTime(const QString& solution, const QString& region, const QString& field)
{
    QString latest;
    double last = 0;
    for (const QString& name : QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const double t = name.toDouble(&number);
        const QString folder = region.isEmpty() ? name : name + "/" + region;
        // Times are compared as numbers, so "100" beats "20", which would come last as text.
        // Starting from 0 leaves out the initial folder, and names such as "constant" fail the
        // conversion.
        if (number && t > last && QFileInfo::exists(solution + "/" + folder + "/" + field)) {
            last = t;
            latest = name;
        }
    }
    return latest;
}

void patchCentreHeights(const QString& solution, const QString& time, const QString& region,
                        const QString& patch, double& lowest, double& highest)
{
    ASSERT_TRUE(runFoamTool(solution, "postProcess",
                            {"-func", "writeCellCentres", "-region", region, "-time", time}));
    const QString boundary = solution + "/constant/" + region + "/polyMesh/boundary";
    const int faces = patchFaces(boundary, patch);
    ASSERT_GT(faces, 0) << patch.toStdString();
    const QList<double> z = patchValues(solution + "/" + time + "/" + region + "/Cz", patch, faces);
    // Together with the check that `faces` is above 0, this makes sure there is an element for the
    // minimum and maximum to point to.
    ASSERT_EQ(z.size(), faces);
    lowest = *std::min_element(z.begin(), z.end());
    highest = *std::max_element(z.begin(), z.end());
}

}  // namespace vrix::e2e
