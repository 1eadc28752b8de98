// The result view's field rules that need no view.
#include "post/compute/fieldsource.h"
#include "post/view/plotrules.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

#include <cmath>
#include <limits>

namespace {

// Builds field data whose arrays have names but no values, in the order of the list. Names must
// differ, because adding an array under a name already present replaces the earlier one. The field
// data keeps its own reference to each array after the local one goes.
vtkSmartPointer<vtkFieldData> arraysNamed(const QStringList& names)
{
    auto data = vtkSmartPointer<vtkFieldData>::New();
    for (const QString& name : names) {
        vtkNew<vtkDoubleArray> array;
        array->SetName(name.toUtf8().constData());
        data->AddArray(array);
    }
    return data;
}

QString foundName(vtkFieldData* data, const QString& wanted)
{
    vtkDataArray* array = findPlotFieldArray(data, wanted);
    return array ? QString::fromUtf8(array->GetName()) : QStringLiteral("<none>");
}

TEST(PlotFieldArray, FindsByNameCaseAndQualifierInArrayOrder)
{
    // The wanted name is trimmed, and an exact match wins wherever it stands: " p " finds "p"
    // behind "P". Otherwise the first array counts that matches without regard to case, either
    // whole or after a separator such as _ / : or a dot. The name must stand at the end, so
    // "alpha" skips "alpha.water", and "pmean" has no separator before "mean".
    const struct {
        QStringList arrays;
        const char* wanted;
        const char* found;
    } rows[] = {
        {{"solid_T", "p"}, "T", "solid_T"},
        {{"P", "U"}, "p", "P"},
        {{"Umag", "p"}, "U", "<none>"},
        // The qualified name comes first, so it wins over the later letter-case match.
        {{"region/p", "P"}, "p", "region/p"},
        {{"P", "p"}, " p ", "p"},
        {{"fluid:T", "T"}, "T", "T"},
        {{"alpha.water", "water.alpha"}, "alpha", "water.alpha"},
        {{"phase.U"}, "u", "phase.U"},
        {{"pmean"}, "mean", "<none>"},
        {{"p"}, "  ", "<none>"},
    };
    for (const auto& row : rows) {
        vtkSmartPointer<vtkFieldData> data = arraysNamed(row.arrays);
        EXPECT_EQ(foundName(data, QString::fromUtf8(row.wanted)), QString::fromUtf8(row.found))
            << row.arrays.join(',').toStdString() << " / " << row.wanted;
    }
    EXPECT_EQ(findPlotFieldArray(nullptr, QStringLiteral("p")), nullptr);
}

TEST(PlotFieldRules, VolumeFractionRangesSnapOnlyNearZeroAndOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each bound is judged on its own against a distance of 1e-12: -3e-13 becomes 0, while 2e-12
    // stays. The field name is compared without regard to case but not trimmed, so the row with a
    // leading space is left as it was.
    const struct {
        const char* field;
        double min, max, snappedMin, snappedMax;
    } rows[] = {
        {"alpha.phase1", -3e-13, 0.9999999999995, 0.0, 1.0},
        {"ALPHA.PHASE2", 1e-12, 1.0 - 1e-12, 0.0, 1.0},
        {"alpha.phase1", 0.5, 1.0 + 2e-12, 0.5, 1.0 + 2e-12},
        {"alpha.phase1", 2e-12, 0.3, 2e-12, 0.3},
        {"p", -3e-13, 0.9999999999995, -3e-13, 0.9999999999995},
        {" alpha.phase1", 1e-13, 1.0, 1e-13, 1.0},
    };
    for (const auto& row : rows) {
        double min = row.min, max = row.max;
        snapVolumeFractionRange(QString::fromUtf8(row.field), min, max);
        EXPECT_EQ(min, row.snappedMin) << row.field;
        EXPECT_EQ(max, row.snappedMax) << row.field;
    }
    double min = nan, max = nan;
    snapVolumeFractionRange(QStringLiteral("alpha.phase1"), min, max);
    // NaN never equals itself, so the usual EXPECT_EQ could not confirm that both bounds passed
    // through.
    EXPECT_TRUE(std::isnan(min) && std::isnan(max));
}

TEST(PlotFieldRules, FileNamePartsKeepOnlySafeCharacters)
{
    // Spaces at the ends go first, then each run of other characters becomes a single underscore:
    // " (" in the first row gives one, and so does "../../". Letters, digits, hyphens and
    // underscores stay. An empty name stays empty, with no fallback.
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"inlet-1 (main)", "inlet-1_main_"},
        {"  p  ", "p"},
        {"../../etc", "_etc"},
        {"a\\b/c", "a_b_c"},
        {"Wall_2", "Wall_2"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sanitizeFileNamePart(QString::fromUtf8(row.in)), QString::fromUtf8(row.out))
            << row.in;
}

TEST(PlotFieldRules, NamesOfDerivedFieldsAndInterfaces)
{
    for (const char* name : {"Ux", "umag", "UMAG", " Uz "})
        EXPECT_TRUE(isVelocityComponentName(QString::fromUtf8(name))) << name;
    for (const char* name : {"U", "Mach", "U_mag"})
        EXPECT_FALSE(isVelocityComponentName(QString::fromUtf8(name))) << name;
    for (const char* name : {"pgauge", "pAbs", "PTOTABS"})
        EXPECT_TRUE(isPressureVariantName(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(isPressureVariantName(QStringLiteral("p")));
    // A derived name leads to the array it is computed from, so "mach" gives "U" although it is no
    // velocity component. Other names come back trimmed.
    const struct {
        const char* field;
        const char* base;
    } bases[] = {{"umag", "U"}, {"mach", "U"}, {"pTotAbs", "p"}, {" T ", "T"}, {"", ""}};
    for (const auto& row : bases)
        EXPECT_EQ(fieldBaseArrayName(QString::fromUtf8(row.field)), QString::fromUtf8(row.base))
            << row.field;

    // The accepted and refused names mark the edges of the rule: endings _1 and _2 count but _3
    // does not, and "baffle" must be a word of its own, so "baffles" fails.
    for (const char* name : {"A_2", "A_1", "wall_master", "Baffle", "baffle-left", "fan-baffle",
                             "interface-3", "solid_to_fluid", "IFC_x", "interface"})
        EXPECT_TRUE(isInterfaceOrBafflePatchName(QString::fromUtf8(name))) << name;
    for (const char* name : {"inlet", "A_3", "baffles", "myinterface", "ifc"})
        EXPECT_FALSE(isInterfaceOrBafflePatchName(QString::fromUtf8(name))) << name;
}

TEST(PlotFieldRules, CameraLooksStraightAtAPlane)
{
    const double bounds[6] = {0.0, 2.0, 0.0, 1.0, 0.0, 0.0};
    // Normals are scaled to length 1 with their sign kept, and a zero normal falls back to x. Up
    // is y, except for a normal along y, where it would be parallel to the view, so x is used.
    const struct {
        std::array<double, 3> normal;
        std::array<double, 3> direction;
        std::array<double, 3> up;
    } rows[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 3, 0}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}},
        {{-2, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
    };
    // A small plane is seen from one unit away.
    const double small[6] = {0.0, 0.1, 0.0, 0.1, 0.0, 0.0};
    // The diagonal is about 0.141, and 0.8 times that is only 0.113, so the lower limit of 1
    // applies.
    vtkNew<vtkRenderer> near;
    fitCameraToPlane(near, {0, 0, 1}, small, 0.8, 1.4);
    EXPECT_NEAR(near->GetActiveCamera()->GetDistance(), 1.0, 1e-9);
    for (const auto& row : rows) {
        vtkNew<vtkRenderer> renderer;
        fitCameraToPlane(renderer, row.normal, bounds, 0.8, 1.4);
        vtkCamera* camera = renderer->GetActiveCamera();
        double direction[3];
        camera->GetDirectionOfProjection(direction);
        const double* up = camera->GetViewUp();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(direction[i], row.direction[i], 1e-9) << row.normal[0] << row.normal[1];
            EXPECT_NEAR(up[i], row.up[i], 1e-9) << row.normal[0] << row.normal[1];
        }
        EXPECT_TRUE(camera->GetParallelProjection());
        // Half the longest side, 2, times the margin 1.4 gives 1.4. In parallel projection this
        // scale, not the distance, sets how large the plane appears.
        EXPECT_DOUBLE_EQ(camera->GetParallelScale(), 0.5 * 1.4 * 2.0);
        const double* focal = camera->GetFocalPoint();
        EXPECT_DOUBLE_EQ(focal[0], 1.0);
        EXPECT_DOUBLE_EQ(focal[1], 0.5);
        // The bounds are 2 by 1 by 0, so the diagonal is the square root of 5 and the distance
        // about 1.79, above the lower limit.
        EXPECT_NEAR(camera->GetDistance(), 0.8 * std::sqrt(5.0), 1e-9);
    }
}

}  // namespace
