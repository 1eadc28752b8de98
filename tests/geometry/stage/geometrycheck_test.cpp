// The body check's worker and rows without a dialog: numbers, the rows of a report, and a check
// that fails as a whole.
#include "geometry/stage/geometrycheck.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vrix::geostage;
namespace g = vrix::geometry;

namespace {

// Describes a cube with one corner at the origin. The shortest edge and the smallest face are
// passed in separately and need not fit the cube, so each row can be given its own recognisable
// number. The face index 2 is counted from 0 and is shown as Face 3.
g::BodyCheckSummary okSummary(double size, double shortest, double smallestFace)
{
    g::BodyCheckSummary s;
    s.usable = true;
    s.boundsMax = {size, size, size};
    s.volume = size * size * size;
    s.totalFaceArea = 6 * size * size;
    s.faceCount = 6;
    s.shortestEdgeLength = shortest;
    s.shortestEdge = {{0, 0, 0}, {shortest, 0, 0}};
    s.smallestFaceArea = smallestFace;
    s.smallestFace = 2;
    return s;
}

// Flattens the rows of one group into single strings and keeps their order, so a comparison checks
// wording and sequence together.
QStringList findings(const CheckResults& results, int group)
{
    QStringList list;
    for (const CheckResultRow& row : results.rows)
        if (row.group == group)
            list << row.label + " | " + row.finding + " | " + row.details;
    return list;
}

}  // namespace

// The value is in metres to the given power and is divided by the unit to that power: 1e-6 m³ in
// millimetres is 1e-6 / 0.001³ = 1000.0. A positive value too small for one decimal is shown as
// <0.1, so that it cannot be mistaken for a true zero.
TEST(GeometryCheck, MeasuresInTheDisplayUnit)
{
    struct Case {
        double value;
        int power;
        double metresPerUnit;
        const char* text;
    };
    const Case cases[] = {
        {3e-8, 2, 1.0, "<0.1"},  {0.0, 2, 1.0, "0.0"},     {0.05, 1, 1.0, "0.1"},
        {0.02, 1, 0.001, "20.0"}, {1e-6, 3, 0.001, "1000.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatCheckMeasure(c.value, c.power, c.metresPerUnit), c.text) << c.value;
    EXPECT_EQ(formatCheckDimensions({0, 0, 0}, {0.01, 0.02, 0.0305}, 0.001, "mm"),
              "10.0 × 20.0 × 30.5 mm");
}

// A job left at its defaults still yields two information rows. The counts are ordered as errors,
// warnings, information.
TEST(GeometryCheck, NoVisibleBodies)
{
    GeometryCheckJob job;
    const CheckResults results = buildCheckResults(job);
    EXPECT_EQ(results.status, "No visible bodies to check.");
    EXPECT_EQ(results.counts, (std::array<int, 3>{0, 0, 2}));
    EXPECT_EQ(findings(results, CheckInformation),
              (QStringList{"Model | Check scope | 0 visible bodies", "Model | Simulation | Fluid"}));
}

TEST(GeometryCheck, RowsOfAReport)
{
    GeometryCheckJob job;
    job.bodyNames = {"Body1", "Body2", "Cad3"};
    // The lists run parallel to bodyNames, and a non-empty text marks a body that was not
    // converted. Cad3 therefore gets a summary left at its defaults below.
    job.conversionErrors = {QString(), QString(), "Could not obtain a native body definition."};
    job.metresPerUnit = 0.001;
    job.unitLabel = "mm";
    job.simulationType = 2;
    job.report.bodies = {okSummary(0.01, 0.002, 2e-5), okSummary(0.02, 0.001, 4e-5),
                         g::BodyCheckSummary()};
    g::BodyCheckIssue duplicate;
    duplicate.kind = g::BodyCheckIssueKind::DuplicateBody;
    // Body and face numbers count from 0 and bodies index bodyNames, so 0 and 1 appear as Body1 /
    // Body2.
    duplicate.body = 0;
    duplicate.otherBody = 1;
    g::BodyCheckIssue smallFace;
    smallFace.kind = g::BodyCheckIssueKind::SmallFace;
    smallFace.body = 1;
    smallFace.face = 0;
    smallFace.count = 1;
    // 3e-14 m² is 3e-8 mm², which the warning shows as <0.1 mm².
    smallFace.value = 3e-14;
    // Leaves no row: Cad3 already has its conversion error, and a finding about its missing
    // geometry would add nothing.
    g::BodyCheckIssue aboutCad = smallFace;  // about a body that could not be converted
    aboutCad.body = 2;
    g::BodyCheckIssue disconnected;
    disconnected.kind = g::BodyCheckIssueKind::DisconnectedBodies;
    // Stands in place of a body index for findings about the model as a whole, which get the label
    // Model.
    disconnected.body = g::kWholeModel;
    disconnected.count = 2;
    job.report.issues = {duplicate, smallFace, aboutCad, disconnected};
    job.report.groups = {{0}, {1, 2}};

    const CheckResults results = buildCheckResults(job);
    // The conversion failure comes before the findings of the report, although it is about the
    // last body.
    EXPECT_EQ(findings(results, CheckErrors),
              (QStringList{"Cad3 | Native conversion failed | Could not obtain a native body "
                           "definition.",
                           "Body1 / Body2 | Duplicate body | Bodies occupy the same volume"}));
    // Fewer groups than bodies in a conjugate heat transfer model: a warning.
    EXPECT_EQ(findings(results, CheckWarnings),
              (QStringList{"Body2 / Face 1 | Small face | 1 face(s); smallest <0.1 mm²",
                           "Model | Disconnected bodies | 2 separate groups: Body1 | Body2, "
                           "Cad3"}));
    // Only the two usable bodies get their three rows each. The five model rows follow: the scope
    // counts all three bodies, the dimensions enclose both cubes from the common origin, and the
    // smallest edge and surface name the body they came from, Body2 with 1 mm and Body1 with 20
    // mm².
    EXPECT_EQ(findings(results, CheckInformation),
              (QStringList{"Body1 | Body information | Volume: 1000.0 mm³; area: 600.0 mm²",
                           "Body1 | Smallest edge | Length: 2.0 mm",
                           "Body1 | Smallest surface | Area: 20.0 mm²; Face 3",
                           "Body2 | Body information | Volume: 8000.0 mm³; area: 2400.0 mm²",
                           "Body2 | Smallest edge | Length: 1.0 mm",
                           "Body2 | Smallest surface | Area: 40.0 mm²; Face 3",
                           "Model | Check scope | 3 visible bodies",
                           "Model | Simulation | Conjugate heat transfer",
                           "Model | Dimensions | 20.0 × 20.0 × 20.0 mm",
                           "Model / Body2 | Smallest edge | Length: 1.0 mm",
                           "Model / Body1 | Smallest surface | Area: 20.0 mm²; Face 3"}));
    // Six body rows and five model rows make the 11.
    EXPECT_EQ(results.counts, (std::array<int, 3>{2, 2, 11}));
    EXPECT_EQ(results.status, "Check completed. Curved checks use tessellated geometry.");
    // Row 0 is the conversion failure. The rows run errors, warnings, information, so the small
    // face is row 2 and the model's smallest edge is second to last.
    const CheckResultRow& duplicateRow = results.rows[1];
    EXPECT_EQ(duplicateRow.names, (QStringList{"Body1", "Body2"}));
    // The row keeps the index counted from 0, while its label says Face 1.
    EXPECT_EQ(results.rows[2].face, 0);
    const CheckResultRow& modelEdge = results.rows[results.rows.size() - 2];
    EXPECT_EQ(modelEdge.names, QStringList{"Body2"});
    // The two end points of the summary's shortest edge.
    EXPECT_EQ(modelEdge.edgePath.size(), 2u);

    // As many groups as bodies: an error.
    job.report.issues = {disconnected};
    // Three groups for three bodies means that no body touches another. The finding moves from
    // warning to error and joins the conversion failure, which makes two.
    job.report.issues[0].count = 3;
    EXPECT_EQ(buildCheckResults(job).counts[CheckErrors], 2);
}

TEST(GeometryCheck, ACheckThatFailsAsAWholeFinishesWithOneWarning)
{
    // Not derived from std::exception, so it gets past a handler for standard exceptions and
    // reaches only one that catches everything.
    struct Oddity {};
    const std::vector<g::Solid> solids(2);
    for (const bool standard : {true, false}) {
        auto job = std::make_shared<GeometryCheckJob>();
        job->bodyNames = {"Body1", "Body2"};
        job->conversionErrors = {QString(), QString()};
        // The check itself is passed in as a function, so a failure can be staged without real
        // geometry; the two solids are default-made.
        runGeometryCheckJob(job, solids,
                            [standard](const std::vector<g::Solid>&, const g::BodyCheckCancel&,
                                       int) -> g::BodyCheckReport {
                                if (standard)
                                    throw std::runtime_error("ran out of patience");
                                throw Oddity{};
                            });
        // The flag must be set after an exception too, or whoever waits for the job would wait for
        // ever.
        ASSERT_TRUE(job->finished.load());
        ASSERT_EQ(job->report.issues.size(), 1u);
        EXPECT_EQ(job->report.issues[0].kind, g::BodyCheckIssueKind::BodyCheckIncomplete);
        // The failure is recorded once, against the first body, and not once for each of the two.
        // Only a standard exception has a text to pass on.
        EXPECT_EQ(job->report.issues[0].body, 0u);
        if (standard)
            EXPECT_EQ(job->report.issues[0].message, "ran out of patience");
        // No summaries: the bodies are not indexed and count as not ok.
        const CheckResults results = buildCheckResults(*job);
        EXPECT_EQ(results.status, "Check finished with incomplete checks. Review the warnings.");
        EXPECT_EQ(findings(results, CheckWarnings).size(), 1);
        EXPECT_EQ(findings(results, CheckInformation),
                  (QStringList{"Model | Check scope | 2 visible bodies",
                               "Model | Simulation | Fluid"}));
    }
}

TEST(GeometryCheck, TheWorkerAsksTheJobWhetherToStop)
{
    auto job = std::make_shared<GeometryCheckJob>();
    // Set before the worker starts, so the first question the check asks is already answered with
    // yes.
    job->cancelRequested = true;
    bool asked = false;
    runGeometryCheckJob(job, {}, [&](const std::vector<g::Solid>&, const g::BodyCheckCancel& cancel,
                                     int) {
        // The callback reads the request from the job. The check decides how to stop and returns a
        // report marked as cancelled, which the worker stores before the job counts as finished.
        asked = cancel();
        g::BodyCheckReport report;
        report.cancelled = asked;
        return report;
    });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(job->report.cancelled);
    EXPECT_TRUE(job->finished.load());
}
