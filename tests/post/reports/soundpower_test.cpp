#include "post/reports/soundpowerreport.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataSetAttributes.h>
#include <vtkDoubleArray.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <limits>

namespace {
// Cubes of side 0.5 (volume 0.125 m³) side by side, one per density value, with the density
// as `densityName` and, for fluid regions, a velocity.
vtkSmartPointer<vtkUnstructuredGrid> region(const std::vector<double>& densities,
                                            const char* densityName = "P_A", bool fluid = true)
{
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    for (std::size_t c = 0; c < densities.size(); ++c) {
        const double x = double(c);
        vtkIdType ids[8];
        const double corners[8][3] = {{0, 0, 0}, {.5, 0, 0}, {.5, .5, 0}, {0, .5, 0},
                                      {0, 0, .5}, {.5, 0, .5}, {.5, .5, .5}, {0, .5, .5}};
        for (int k = 0; k < 8; ++k)
            ids[k] = points->InsertNextPoint(x + corners[k][0], corners[k][1], corners[k][2]);
        grid->InsertNextCell(VTK_HEXAHEDRON, 8, ids);
    }
    grid->SetPoints(points);
    if (densityName) {
        vtkNew<vtkDoubleArray> d;
        d->SetName(densityName);
        for (double v : densities)
            d->InsertNextValue(v);
        grid->GetCellData()->AddArray(d);
    }
    if (fluid) {
        vtkNew<vtkDoubleArray> u;
        u->SetName("U");
        u->SetNumberOfComponents(3);
        u->SetNumberOfTuples(vtkIdType(densities.size()));
        u->Fill(1.0);
        grid->GetCellData()->AddArray(u);
    }
    return grid;
}

void addBlock(vtkMultiBlockDataSet* mb, const char* name, vtkDataObject* block)
{
    const unsigned index = mb->GetNumberOfBlocks();
    mb->SetBlock(index, block);
    if (name)
        mb->GetMetaData(index)->Set(vtkCompositeDataSet::NAME(), name);
}

// A step as the reader gives it: regions of an internal mesh and a boundary block each.
vtkSmartPointer<vtkMultiBlockDataSet> step(
    std::vector<std::pair<const char*, vtkSmartPointer<vtkUnstructuredGrid>>> regions)
{
    auto root = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    for (auto& [name, grid] : regions) {
        vtkNew<vtkMultiBlockDataSet> r;
        addBlock(r, "internalMesh", grid);
        vtkNew<vtkMultiBlockDataSet> boundary;
        addBlock(boundary, "inlet", region({-5.0}));  // would be invalid if it were counted
        addBlock(r, "Boundary", boundary);
        addBlock(root, name, r);
    }
    return root;
}
}  // namespace

TEST(AcousticPower, SingleAndMultiRegionTotals)
{
    // One unnamed region: labelled "Fluid", 8 W/m³ over 0.125 m³ plus 0 gives 1 W.
    const AcousticPowerSummary one = integrateAcousticPower(step({{nullptr, region({8.0, 0.0})}}));
    ASSERT_TRUE(one.valid) << one.message.toStdString();
    ASSERT_EQ(one.regions.size(), 1);
    EXPECT_EQ(one.regions[0].name, "Fluid");
    EXPECT_DOUBLE_EQ(one.totalPowerW, 1.0);
    const QString html = soundPowerReportHtml(one, "0.5");
    EXPECT_TRUE(html.startsWith("<p><b>Output time:</b> 0.5</p><p><b>Total Sound Power:</b> 1 W"
                                "<br><b>Sound Power Level (Lw):</b> 120.00 dB re 10⁻¹² W</p>"));
    EXPECT_FALSE(html.contains("<table"));

    // Two fluid regions (one with the qualified name the solver writes) and a solid one.
    const AcousticPowerSummary cht = integrateAcousticPower(
        step({{"air", region({8.0})},
              {"water", region({16.0, 8.0}, "proudmanAcousticPower:P_A")},
              {"steel", region({1.0}, nullptr, false)}}));
    ASSERT_TRUE(cht.valid) << cht.message.toStdString();
    ASSERT_EQ(cht.regions.size(), 2);
    EXPECT_EQ(cht.regions[0].name, "air");
    EXPECT_EQ(cht.regions[1].name, "water");
    EXPECT_DOUBLE_EQ(cht.totalPowerW, 4.0);
    EXPECT_TRUE(soundPowerReportHtml(cht, "1").contains(
        "<tr><td>water</td><td>3</td><td>124.77</td></tr></table>"));
}

TEST(AcousticPower, InvalidStepsNameTheirReason)
{
    const QString unavailable =
        "Proudman acoustic power density is unavailable at this output time. Enable Proudman "
        "and select an output time containing acoustic results.";
    auto ghosted = region({8.0, -1.0, 8.0});
    vtkNew<vtkUnsignedCharArray> ghosts;
    ghosts->SetName(vtkDataSetAttributes::GhostArrayName());
    for (unsigned char g : {0, int(vtkDataSetAttributes::DUPLICATECELL), 0})
        ghosts->InsertNextValue(g);
    ghosted->GetCellData()->AddArray(ghosts);

    const struct {
        const char* name;
        vtkSmartPointer<vtkDataObject> data;
        QString message;
    } cases[] = {
        {"nothing loaded", nullptr, unavailable},
        {"acoustics off", step({{nullptr, region({1.0}, nullptr)}}), unavailable},
        {"negative cell", step({{"Fluid", region({8.0, -1e-9, 8.0})}}),
         "Invalid acoustic power density or cell volume in region 'Fluid'."},
        {"infinite cell", step({{"a", region({std::numeric_limits<double>::infinity()})}}),
         "Invalid acoustic power density or cell volume in region 'a'."},
        {"one region without", step({{"a", region({1.0})}, {"b", region({1.0}, nullptr)},
                                     {"c", region({1.0}, nullptr)}}),
         "Acoustic power density is missing in fluid region(s): b, c. Select an output time with "
         "Proudman results for every fluid region."},
    };
    for (const auto& c : cases) {
        const AcousticPowerSummary s = integrateAcousticPower(c.data);
        EXPECT_FALSE(s.valid) << c.name;
        EXPECT_EQ(s.message, c.message) << c.name;
        EXPECT_EQ(soundPowerReportHtml(s, "2"),
                  "<p><b>Output time:</b> 2</p><p>" + c.message.toHtmlEscaped() + "</p>")
            << c.name;
    }

    // A duplicate ghost cell does not count, even with an invalid density.
    const AcousticPowerSummary s = integrateAcousticPower(step({{nullptr, ghosted}}));
    ASSERT_TRUE(s.valid) << s.message.toStdString();
    EXPECT_DOUBLE_EQ(s.totalPowerW, 2.0);
}

TEST(AcousticPower, LevelText)
{
    const struct {
        double watts;
        const char* text;
    } cases[] = {{1.0, "120.00"}, {1e-12, "0.00"}, {0.5, "116.99"}, {0.0, "−∞ (zero power)"},
                 {-1.0, "−∞ (zero power)"}, {std::nan(""), "−∞ (zero power)"}};
    for (const auto& c : cases)
        EXPECT_EQ(soundPowerLevelText(c.watts), QString::fromUtf8(c.text)) << c.watts;
}
