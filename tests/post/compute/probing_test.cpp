#include "post/compute/probing.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A unit box of one cell whose point arrays hold the same tuple at every point.
vtkSmartPointer<vtkImageData> unitBox(const char* name, const std::vector<double>& tuple)
{
    auto data = vtkSmartPointer<vtkImageData>::New();
    data->SetDimensions(2, 2, 2);
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(static_cast<int>(tuple.size()));
    array->SetNumberOfTuples(data->GetNumberOfPoints());
    for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i)
        for (size_t c = 0; c < tuple.size(); ++c)
            array->SetComponent(i, static_cast<int>(c), tuple[c]);
    data->GetPointData()->AddArray(array);
    return data;
}

TEST(ProbeFieldAtPoint, ValueTextsAndTheirDisplay)
{
    struct Case {
        const char* array;
        std::vector<double> tuple;
        QString field;
        QString raw;
        QString shown;
    };
    const std::vector<Case> cases{
        // Every digit the value has: the panel and the report round it as they show it.
        {"T", {1234567.0}, "T", "1234567", "1234567"},
        {"T", {0.015625}, "T", "0.015625", "0.015625"},
        // An absolute pressure keeps the digits of its gauge pressure.
        {"p", {101341.769914}, "p", "101341.769914", "101341.769914"},
        {"U", {1.0, 2.5, 1e-12}, "U", "(1, 2.5, 1e-12)", "(1, 2.5, 0)"},
        {"U", {3.0, 4.0, 0.0}, "Umag", "5", "5"},
        {"S", {1.0, 2.0}, "s", "1, 2", "1, 2"},
        {"T", {1.0}, "p", "Field 'p' not found", "Field 'p' not found"},
        // A cell of a diverged result: no number to show, nor to save.
        {"T", {std::nan("")}, "T", "N/A", "N/A"},
        {"U", {1.0, -std::numeric_limits<double>::infinity(), 0.0}, "U", "N/A", "N/A"},
    };
    for (const Case& c : cases) {
        auto data = unitBox(c.array, c.tuple);
        const QString raw = probeFieldAtPoint(data, c.field, QVector3D(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(raw, c.raw);
        EXPECT_EQ(probeDisplayText(raw), c.shown);
    }
    EXPECT_EQ(probeFieldAtPoint(nullptr, "T", {}), "volumeGrid not initialised");
    EXPECT_EQ(probeDisplayText("N/A"), "N/A");
    EXPECT_EQ(probeDisplayText("(1, 2)"), "(1, 2)");
    // Texts such a value printed as.
    for (const char* text : {"nan", "-inf", "(nan, 0, 1)", "(1, 2, inf)"})
        EXPECT_EQ(probeDisplayText(text), "N/A") << text;
}

TEST(ProbeFieldAtPoint, OutsideGivesTheFillValueAndSaysSo)
{
    auto data = unitBox("T", {300.0});
    bool inside = true;
    EXPECT_EQ(probeDisplayText(probeFieldAtPoint(data, "T", QVector3D(5, 5, 5), &inside)), "0");
    EXPECT_FALSE(inside);
    probeFieldAtPoint(data, "T", QVector3D(0.2f, 0.2f, 0.2f), &inside);
    EXPECT_TRUE(inside);
}

TEST(SampleFieldAlongLine, DistancesAndNaNOutside)
{
    auto data = unitBox("U", {3.0, 4.0, 0.0});
    const auto samples =
        sampleFieldAlongLine(data, "U", QVector3D(0.5f, 0.5f, 0.0f), QVector3D(0.5f, 0.5f, 2.0f), 5);
    ASSERT_EQ(samples.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(samples[i].first, 0.5 * i, 1e-6);
    EXPECT_DOUBLE_EQ(samples[0].second, 5.0);  // magnitude of a vector
    EXPECT_DOUBLE_EQ(samples[2].second, 5.0);
    EXPECT_TRUE(std::isnan(samples[3].second));
    EXPECT_TRUE(std::isnan(samples[4].second));
    // Velocity components are added for the line.
    EXPECT_EQ(sampleFieldAlongLine(data, "Ux", {0, 0, 0}, {1, 1, 1}, 100).size(), 100);
    EXPECT_TRUE(sampleFieldAlongLine(data, "T", {0, 0, 0}, {1, 1, 1}, 100).isEmpty());
    EXPECT_TRUE(sampleFieldAlongLine(nullptr, "U", {0, 0, 0}, {1, 1, 1}, 100).isEmpty());
}

}  // namespace
