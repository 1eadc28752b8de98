/*
 * Builds small VTK data sets from constant arrays and checks the names, pressures, Mach numbers
 * and velocity components derived from them. constantArray makes an array, box puts such arrays on
 * the points of a one-cell image, and pointValue reads a value back once a derivation has added
 * its arrays to that same data set. Several expected numbers rest on default material and
 * reference values, so a change of those defaults shows here too. The last test leaves these
 * helpers aside and compares a large result value by value.
 */
#include "post/compute/fieldarrays.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkImageData.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

namespace {

// A box of 2x2x2 points (one cell) whose point data holds the given arrays, one value per
// point repeated.
struct Arrays {
    // Array name and the tuple to repeat; the tuple's length sets the number of components, so
    // {"U", {3, 4, 0}} becomes a vector and {"p", {10}} a scalar.
    std::vector<std::pair<const char*, std::vector<double>>> entries;
};

// The tuple count is given apart from any data set, so a test can make an array that does not fit
// its mesh.
vtkSmartPointer<vtkDoubleArray> constantArray(const char* name, const std::vector<double>& tuple,
                                              vtkIdType count)
{
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(static_cast<int>(tuple.size()));
    array->SetNumberOfTuples(count);
    for (vtkIdType i = 0; i < count; ++i)
        for (size_t c = 0; c < tuple.size(); ++c)
            array->SetComponent(i, static_cast<int>(c), tuple[c]);
    return array;
}

vtkSmartPointer<vtkImageData> box(const Arrays& arrays)
{
    auto data = vtkSmartPointer<vtkImageData>::New();
    data->SetDimensions(2, 2, 2);
    for (const auto& [name, tuple] : arrays.entries)
        data->GetPointData()->AddArray(constantArray(name, tuple, data->GetNumberOfPoints()));
    return data;
}

// Tuple 0 is enough because box repeats one value. A missing array gives NaN, which fails the
// comparison instead of a null pointer being read.
double pointValue(vtkImageData* data, const char* name)
{
    vtkDataArray* array = data->GetPointData()->GetArray(name);
    return array ? array->GetComponent(0, 0) : std::nan("");
}

TEST(FindFieldArray, ExactThenCaseThenQualifiedName)
{
    struct Case {
        std::vector<const char*> arrays;
        QString wanted;
        const char* found;  // null: nothing
    };
    // An exact name wins over an earlier one that differs in case: "T" takes the second of {"t",
    // "T"}. The part after "/", "." or ":" counts as a name too, but a mere prefix does not, so
    // "Tmean" is no match for "T". A blank name finds nothing.
    const std::vector<Case> cases{
        {{"U", "p"}, "u", "U"},
        {{"Tmean", "region/T"}, "T", "region/T"},
        {{"t", "T"}, "T", "T"},
        {{"alpha.water", "p"}, "water", "alpha.water"},
        {{"proudmanAcousticPower:P_A"}, "P_A", "proudmanAcousticPower:P_A"},
        {{"Tmean"}, "T", nullptr},
        {{"U"}, "  ", nullptr},
    };
    for (const Case& c : cases) {
        vtkNew<vtkFieldData> data;
        for (const char* name : c.arrays)
            data->AddArray(constantArray(name, {1.0}, 1));
        vtkDataArray* array = findFieldArray(data, c.wanted);
        if (!c.found)
            EXPECT_EQ(array, nullptr) << c.wanted.toStdString();
        else
            EXPECT_STREQ(array ? array->GetName() : "", c.found) << c.wanted.toStdString();
    }
    EXPECT_EQ(findFieldArray(nullptr, "U"), nullptr);
}

TEST(FieldDisplayName, NamesWithAndWithoutUnit)
{
    struct Case {
        QString field;
        QString withUnit;
        QString without;
    };
    // Only the unit goes when it is not wanted: "(Q-criterion, 1/s²)" keeps its first part, while
    // "(dB)" disappears with its brackets. The lookup minds case, so "qcriterion" comes back
    // unchanged.
    const std::vector<Case> cases{
        {"QCriterion", "Vortices (Q-criterion, 1/s²)", "Vortices (Q-criterion)"},
        {"yPlus", "Wall y⁺", "Wall y⁺"},
        {"alpha.phase2", "Phase 2 volume fraction", "Phase 2 volume fraction"},
        {"proudmanAcousticPower:P_A", "Acoustic Power Density (W/m³)", "Acoustic Power Density"},
        {"L_P", "Acoustic Power Density Level (dB)", "Acoustic Power Density Level"},
        {"qcriterion", "qcriterion", "qcriterion"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fieldDisplayName(c.field, true), c.withUnit);
        EXPECT_EQ(fieldDisplayName(c.field, false), c.without);
    }
    EXPECT_EQ(baseFieldName("proudmanAcousticPower:L_P"), "L_P");
}

TEST(DerivedPressure, EachSolverFamilyReadsItsPressure)
{
    struct Case {
        QString solver;
        double p;
        double gauge;
        double absolute;
    };
    // The default density is 1.225: simpleFoam's 10 becomes 12.25 gauge, and 12.25 + 101325 =
    // 101337.25 absolute. The p of rhoSimpleFoam is already absolute, so 101425 leaves 100 gauge;
    // interFoam's is already a gauge pressure. An empty solver name is taken like simpleFoam.
    const std::vector<Case> cases{
        {"simpleFoam", 10.0, 12.25, 101337.25},
        {"", 10.0, 12.25, 101337.25},
        {"rhoSimpleFoam", 101425.0, 100.0, 101425.0},
        {"chtMultiRegionSimpleFoam", 101425.0, 100.0, 101425.0},
        {"buoyantPimpleFoam", 101425.0, 100.0, 101425.0},
        // The Boussinesq solvers' p is p_rgh + rhok*g.h, per unit density like simpleFoam's.
        {"buoyantBoussinesqSimpleFoam", 10.0, 12.25, 101337.25},
        {"interFoam", 100.0, 100.0, 101425.0},
    };
    for (const Case& c : cases) {
        auto data = box({{{"p", {c.p}}}});
        DerivedFieldInputs inputs;
        inputs.solverName = c.solver;
        ensureDerivedPressureFields(data, inputs, true, false);
        EXPECT_DOUBLE_EQ(pointValue(data, "pGauge"), c.gauge) << c.solver.toStdString();
        EXPECT_DOUBLE_EQ(pointValue(data, "pAbs"), c.absolute) << c.solver.toStdString();
        EXPECT_EQ(data->GetPointData()->GetArray("pTotAbs"), nullptr);
    }
}

TEST(DerivedPressure, TotalPressureNeedsMatchingVelocityAndUsesDensityField)
{
    DerivedFieldInputs inputs;
    inputs.solverName = "rhoSimpleFoam";
    // The speed is 5, so the dynamic part is 0.5 * 2 * 25 = 25. The default density of 1.225 would
    // give about 15.3 instead.
    auto withRho = box({{{"p", {101325.0}}, {"U", {3.0, 4.0, 0.0}}, {"rho", {2.0}}}});
    ensureDerivedPressureFields(withRho, inputs, true, true);
    EXPECT_DOUBLE_EQ(pointValue(withRho, "pTotAbs"), 101325.0 + 0.5 * 2.0 * 25.0);

    // Cell data: "p" for the one cell, "U" for two tuples.
    auto mismatched = box({});
    mismatched->GetCellData()->AddArray(constantArray("p", {1.0}, 1));
    mismatched->GetCellData()->AddArray(constantArray("U", {1.0, 0.0, 0.0}, 2));
    // Two velocity tuples do not fit one pressure value, so the total is left out, while pAbs
    // needs no velocity and is still made.
    ensureDerivedPressureFields(mismatched, inputs, true, true);
    EXPECT_NE(mismatched->GetCellData()->GetArray("pAbs"), nullptr);
    EXPECT_EQ(mismatched->GetCellData()->GetArray("pTotAbs"), nullptr);
}

TEST(DerivedMach, AirGivesMachOneAtItsSpeedOfSound)
{
    const GasConstants air = gasConstants(setupMaterial());
    EXPECT_NEAR(air.gasConstant, 287.0421396862957, 1e-12);
    EXPECT_NEAR(air.gamma, 1.3990088734067945, 1e-14);

    struct Case {
        double speed;
        double temperature;
        double mach;
    };
    // The speed of sound is sqrt(gamma * R * T) = sqrt(1.399 * 287.04 * 300), about 347.09, hence
    // Mach 1. A temperature of zero or NaN must give 0, not an infinity or NaN.
    const std::vector<Case> cases{{347.091270617456, 300.0, 1.0},
                                  {100.0, 0.0, 0.0},
                                  {100.0, std::nan(""), 0.0}};
    for (const Case& c : cases) {
        auto data = box({{{"U", {c.speed, 0.0, 0.0}}, {"T", {c.temperature}}}});
        ensureDerivedMachField(data, setupMaterial(), true, false);
        EXPECT_NEAR(pointValue(data, "Mach"), c.mach, 1e-9) << c.temperature;
        EXPECT_NE(data->GetFieldData()->GetArray("vrixDerivedPointMach"), nullptr);
    }
}

TEST(DerivedMach, SolverMachStaysAndOwnMachIsRecomputed)
{
    auto solver = box({{{"U", {347.091270617456, 0.0, 0.0}}, {"T", {300.0}}, {"Mach", {7.0}}}});
    ensureDerivedMachField(solver, setupMaterial(), true, false);
    // U and T alone would give 1, so a recomputed value could not pass for the solver's 7.
    EXPECT_DOUBLE_EQ(pointValue(solver, "Mach"), 7.0);

    auto own = box({{{"U", {347.091270617456, 0.0, 0.0}}, {"T", {300.0}}}});
    ensureDerivedMachField(own, setupMaterial(), true, false);
    setupMaterial heavier;
    heavier.molecularWeight = 4.0 * 28.966;  // speed of sound halves (cp stays)
    ensureDerivedMachField(own, heavier, true, false);
    // A quarter of the gas constant and a gamma nearer to 1 put Mach at about 2.3; an array kept
    // from the first call would still read 1.
    EXPECT_GT(pointValue(own, "Mach"), 1.5);
}

TEST(DerivedFields, StatisticDataSetKeepsItsArrays)
{
    auto data = box({{{"p", {10.0}}, {"U", {1.0, 2.0, 2.0}}, {"T", {300.0}},
                      {temporalResultMarker, {1.0}}}});
    EXPECT_EQ(temporalResultMode(data), 1);
    ensureDerivedPressureFields(data, DerivedFieldInputs(), true, true);
    ensureDerivedMachField(data, setupMaterial(), true, true);
    ensureVelocityComponentArrays(data, true, true);
    // The four are p, U, T and the marker itself.
    EXPECT_EQ(data->GetPointData()->GetNumberOfArrays(), 4);
}

TEST(VelocityComponents, ComponentsAndMagnitude)
{
    auto data = box({{{"U", {1.0, 2.0, 2.0}}}});
    ensureVelocityComponentArrays(data, true, false);
    EXPECT_DOUBLE_EQ(pointValue(data, "Ux"), 1.0);
    EXPECT_DOUBLE_EQ(pointValue(data, "Uz"), 2.0);
    EXPECT_DOUBLE_EQ(pointValue(data, "Umag"), 3.0);
    // A velocity shorter than the data set is not read past its end.
    vtkNew<vtkFieldData> shortU;
    shortU->AddArray(constantArray("U", {1.0, 0.0, 0.0}, 2));
    addVelocityComponentArrays(shortU, 5);
    EXPECT_EQ(shortU->GetArray("Umag"), nullptr);
}

}  // namespace

// A result larger than one range of the work the cores share: every tuple's derived values, at
// the ends of the ranges too, are those of its own inputs.
TEST(DerivedFields, EveryTupleOfALargeResult)
{
    // 196625 tuples are three times 65536 and a tail of 17, so the count does not divide evenly
    // into such blocks.
    const vtkIdType count = 3 * 65536 + 17;
    vtkNew<vtkFieldData> data;
    vtkNew<vtkDoubleArray> p, u, rho;
    p->SetName("p");
    p->SetNumberOfValues(count);
    u->SetName("U");
    u->SetNumberOfComponents(3);
    u->SetNumberOfTuples(count);
    rho->SetName("rho");
    rho->SetNumberOfValues(count);
    for (vtkIdType i = 0; i < count; ++i) {
        p->SetValue(i, 0.5 * double(i));
        // The periods 7, 11, 3 and 5 share no factor, so the pattern repeats only after 1155
        // tuples, and p grows throughout; values taken from a wrong tuple show up.
        u->SetTuple3(i, double(i % 7), -double(i % 11), double(i % 3));
        rho->SetValue(i, 1.0 + double(i % 5));
    }
    data->AddArray(p);
    data->AddArray(u);
    data->AddArray(rho);
    addVelocityComponentArrays(data, count);
    DerivedFieldInputs inputs;
    inputs.material.density = 2.0;
    inputs.referencePressure = 1000.0;
    vtkNew<vtkImageData> box;
    box->SetDimensions(int(count), 1, 1);
    // The velocity components were added to plain field data; the copy brings them along with p, U
    // and rho to a data set with one point per tuple.
    box->GetPointData()->ShallowCopy(data);
    ensureDerivedPressureFields(box, inputs, true, false);
    vtkPointData* out = box->GetPointData();
    for (const char* name : {"Ux", "Uy", "Uz", "Umag", "pGauge", "pAbs", "pTotAbs"})
        ASSERT_NE(out->GetArray(name), nullptr) << name;
    for (vtkIdType i = 0; i < count; ++i) {
        const double x = double(i % 7), y = -double(i % 11), z = double(i % 3);
        const double speed2 = x * x + y * y + z * z;
        // No solver name is set, so p is scaled by the material density 2, while the total
        // pressure uses the rho field. At i = 10, p is 5, the gauge pressure 10, pAbs 1010, the
        // squared speed 9 + 100 + 1 = 110 and pTotAbs 1010 + 0.5 * 1 * 110 = 1065.
        const double gauge = 0.5 * double(i) * 2.0;
        const double expected[7] = {x,     y,
                                    z,     std::sqrt(speed2),
                                    gauge, gauge + 1000.0,
                                    gauge + 1000.0 + 0.5 * (1.0 + double(i % 5)) * speed2};
        int k = 0;
        for (const char* name : {"Ux", "Uy", "Uz", "Umag", "pGauge", "pAbs", "pTotAbs"}) {
            const double value = out->GetArray(name)->GetComponent(i, 0);
            // Exact comparison works because, the root aside, the values are whole or half numbers
            // that a double holds without rounding. The first difference ends the test.
            if (value != expected[k])
                FAIL() << name << " at " << i << ": " << value << " != " << expected[k];
            ++k;
        }
    }
}
