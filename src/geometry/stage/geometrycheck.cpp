/*
 * Runs a geometry check as a job and turns its report into rows of text. runGeometryCheckJob fills
 * job->report and then sets job->finished; buildCheckResults reads the same job without a lock, so
 * it belongs after that flag. Builder adds conversion errors first, then the reported issues, then
 * information on each usable body, then rows for the whole model and the status line. Body indices
 * tie this together: the solids, job.bodyNames, job.conversionErrors and report.bodies have to use
 * the same order.
 */
#include "geometry/stage/geometrycheck.h"

#include <QCoreApplication>

#include <cmath>
#include <exception>

namespace vrix::geostage {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("Dialog_geometryCheck", text);
}
}  // namespace

// An exception thrown by the check becomes an issue in the report instead of leaving this
// function. The cancel callback holds its own reference to the job, so the job stays alive for as
// long as the check keeps that callback. Cancelling only raises a flag; it is up to the check to
// poll it.
void runGeometryCheckJob(const std::shared_ptr<GeometryCheckJob>& job,
                         const std::vector<geometry::Solid>& solids,
                         const BodyCheckFunction& check)
{
    // A failure of the whole run has no body of its own, so it is filed under body 0. Without
    // solids there is no body to file it under, and the message is dropped.
    const auto failed = [&](const std::string& message) {
        if (solids.empty())
            return;
        geometry::BodyCheckIssue issue;
        issue.kind = geometry::BodyCheckIssueKind::BodyCheckIncomplete;
        issue.body = 0;
        issue.message = message;
        job->report.issues.push_back(std::move(issue));
    };
    try {
        // The report is assigned only when the check returns, so after an exception it still holds
        // what it held before, and the failure issue is added to that.
        job->report = check(solids, [job] { return job->cancelRequested.load(); },
                            job->simulationType);
    } catch (const std::exception& e) {
        failed(e.what());
    } catch (...) {
        // Whatever else the check throws must not end the program; the run still finishes.
        failed(tr("The native check failed unexpectedly.").toStdString());
    }
    // Set last, on success and failure alike. A reader that sees true finds the report complete;
    // if it were set earlier, the report could be read while it is being written.
    job->finished.exchange(true);
}

namespace {
// Returns a reference to the one stored function, so that the setter can assign through it. The
// static's creation is thread-safe, but a later assignment takes no lock, so install a check while
// no other thread asks for one.
BodyCheckFunction& installedCheck()
{
    static BodyCheckFunction check = geometry::checkBodies;
    return check;
}
}  // namespace

BodyCheckFunction geometryCheckFunction()
{
    return installedCheck();
}

void setGeometryCheckFunction(BodyCheckFunction check)
{
    // An empty function restores the built-in check, so the stored function can be called without
    // a test.
    installedCheck() = check ? std::move(check) : BodyCheckFunction(geometry::checkBodies);
}

QString formatCheckMeasure(double value, int power, double metresPerUnit)
{
    const double x = value / std::pow(metresPerUnit, power);
    if (x > 0 && x < 0.05)
        return QStringLiteral("<0.1");
    return QString::number(x, 'f', 1);
}

QString formatCheckDimensions(const geometry::Point3& min, const geometry::Point3& max,
                              double metresPerUnit, const QString& unit)
{
    return QStringLiteral("%1 × %2 × %3 %4")
        .arg(formatCheckMeasure(max.x - min.x, 1, metresPerUnit),
             formatCheckMeasure(max.y - min.y, 1, metresPerUnit),
             formatCheckMeasure(max.z - min.z, 1, metresPerUnit), unit);
}

namespace {

using Issue = geometry::BodyCheckIssue;

// Collects the rows for one job. It holds the job by reference, so it must not outlive it.
struct Builder {
    const GeometryCheckJob& job;
    CheckResults results;

    QString measure(double value, int power) const
    {
        return formatCheckMeasure(value, power, job.metresPerUnit);
    }
    // The single way for a row into results, which keeps counts in step with the rows. The group
    // must be set before this call, as it is the index into counts.
    void add(CheckResultRow row)
    {
        ++results.counts[std::size_t(row.group)];
        results.rows.append(std::move(row));
    }
    bool bodyOk(std::size_t body) const
    {
        // A check that failed as a whole has no summaries: such bodies are not ok.
        return body < job.report.bodies.size() && job.report.bodies[body].usable;
    }

    // Turns one issue into one row. Label, names and face are set up ahead of the switch, which
    // then adds the wording for the kind. Cases that leave row.group alone keep the value a new
    // CheckResultRow starts with.
    void addFinding(const Issue& issue)
    {
        const bool model = issue.body == geometry::kWholeModel;
        CheckResultRow row;
        if (model) {
            row.names = job.bodyNames;
            row.label = tr("Model");
        } else {
            row.names << job.bodyNames.value(qsizetype(issue.body));
            if (issue.otherBody >= 0)
                row.names << job.bodyNames.value(issue.otherBody);
            row.label = row.names.join(QStringLiteral(" / "));
        }
        // Faces count from 0 in the data and from 1 in the text: face 0 of a body named Box reads
        // "Box / Face 1", while row.face stays 0. The index -1 stands for no face.
        if (issue.face != -1)
            row.label += tr(" / Face %1").arg(issue.face + 1);
        row.face = issue.face;
        const QString message = QString::fromStdString(issue.message);
        const QString unit = job.unitLabel;
        const QString count = QString::number(issue.count);
        using K = geometry::BodyCheckIssueKind;
        switch (issue.kind) {
        case K::InvalidBody:
            row.finding = tr("Invalid body");
            row.details = tr("Invalid definition or nonpositive volume");
            row.explanation = tr("The body does not define a valid volume.");
            row.suggestion =
                tr("Suggested action: Rebuild or reimport the body and close any openings.");
            break;
        case K::InvalidBoundary:
            row.finding = tr("Invalid boundary");
            // Cut by exact text, leading space included; a message worded otherwise is shown
            // whole. remove() works in place, hence the copy of the const message.
            row.details = QString(message).remove(QStringLiteral(
                " The original bodies were retained."));
            row.explanation = tr("The boundary contains an opening, invalid face, inconsistent "
                                 "orientation, or non-manifold connection.");
            row.suggestion = tr("Suggested action: Inspect the boundary; use Fill for openings "
                                "or rebuild the affected faces.");
            break;
        case K::SelfIntersection:
            row.finding = tr("Self-intersection");
            row.details = tr("Boundary faces cross or overlap");
            row.explanation = tr("The body's tessellated boundary intersects itself.");
            row.suggestion = tr("Suggested action: Repair the intersecting faces or rebuild the "
                                "operation that created them.");
            break;
        case K::SmallFace:
            row.group = CheckWarnings;
            row.finding = tr("Small face");
            // The value is an area, so it is converted with power 2 to match the ² after the unit;
            // ShortEdge uses 1 and OverlappingBodies 3.
            row.details = tr("%1 face(s); smallest %2 %3²").arg(count, measure(issue.value, 2),
                                                                unit);
            // The limit is only quoted here and not tested, so this text and the one for short
            // edges have to follow the check if its limits change. The two agree in scale: 0.01%
            // of the diagonal is 1e-4, and its square is 1e-8.
            row.explanation = tr("The face area is less than 10⁻⁸ of the body's bounding "
                                 "diagonal squared. This is a size heuristic, independent of "
                                 "the mesh settings.");
            row.suggestion = tr("Suggested action: Check whether this detail is intentional and "
                                "can be resolved by the intended mesh.");
            break;
        case K::ShortEdge:
            row.group = CheckWarnings;
            row.finding = tr("Short edge");
            row.details = tr("%1 edge(s); shortest %2 %3").arg(count, measure(issue.value, 1),
                                                               unit);
            row.explanation =
                tr("A feature edge is shorter than 0.01% of the body's bounding diagonal.");
            row.suggestion = tr("Suggested action: Inspect the small detail and its required "
                                "mesh resolution.");
            break;
        case K::DuplicateBody:
            row.finding = tr("Duplicate body");
            row.details = tr("Bodies occupy the same volume");
            row.explanation = tr("The two bodies occupy the same volume within the native check "
                                 "tolerance.");
            row.suggestion =
                tr("Suggested action: Delete or hide the duplicate body before meshing.");
            break;
        case K::OverlappingBodies:
            row.finding = tr("Overlapping bodies");
            row.details = tr("Overlap: %1 %2³").arg(measure(issue.value, 3), unit);
            row.explanation =
                tr("The bodies share a positive volume. Touching faces alone are allowed.");
            row.suggestion = tr("Suggested action: Use Unite or Subtract to obtain "
                                "non-overlapping simulation regions.");
            break;
        case K::OverlapCheckIncomplete:
            row.group = CheckWarnings;
            row.finding = tr("Overlap check incomplete");
            row.details = message;
            row.explanation = tr("The native overlap check could not resolve this body pair; "
                                 "overlap has not been ruled out.");
            row.suggestion = tr("Suggested action: Inspect this pair and simplify or repair the "
                                "affected geometry.");
            break;
        case K::BodyCheckIncomplete:
            row.group = CheckWarnings;
            row.finding = tr("Body check incomplete");
            row.details = message;
            row.explanation = tr("The native check could not finish for this body.");
            row.suggestion = tr("Suggested action: Inspect this body and repair or reimport it.");
            break;
        case K::InvalidFluidBodyCount:
            row.finding = tr("Invalid Fluid body count");
            row.details = tr("%1 visible bodies; exactly 1 required").arg(count);
            row.explanation = tr("Vrix's Fluid workflow requires exactly one visible closed "
                                 "body. The current model contains %1. Individually valid bodies "
                                 "do not make this a valid Fluid model.")
                                  .arg(count);
            row.suggestion = tr("Suggested action: Keep only the intended fluid volume, or unite "
                                "bodies that share a valid face. Use CHT only for a fluid/solid "
                                "heat-transfer model.");
            break;
        case K::InvalidChtBodyCount:
            row.finding = tr("Invalid CHT body count");
            row.details = tr("%1 visible bodies; at least 2 required").arg(count);
            row.explanation = tr("Conjugate heat transfer requires at least two closed regions "
                                 "with a shared face interface.");
            row.suggestion = tr("Suggested action: Add the required fluid and solid regions, or "
                                "select Fluid for a single fluid volume.");
            break;
        case K::DisconnectedBodies: {
            // For simulation type 2, fewer groups than bodies means that some bodies are
            // connected, which is only a warning. Four bodies in two groups give 2 < 4, a warning;
            // four bodies in four groups give 4 < 4, which is false, so an error. Other simulation
            // types get an error either way.
            row.group = job.simulationType == 2 && issue.count < quint64(job.bodyNames.size())
                            ? CheckWarnings
                            : CheckErrors;
            row.finding = tr("Disconnected bodies");
            QStringList groups;
            for (const auto& group : job.report.groups) {
                QStringList members;
                for (std::size_t body : group)
                    members << job.bodyNames.value(qsizetype(body));
                groups << members.join(QStringLiteral(", "));
            }
            // Both values go into one arg() call, so a percent sign followed by a digit in a body
            // name is not taken for a placeholder, as it could be with chained calls. Bodies A and
            // B joined and C apart read "2 separate groups: A, B | C".
            row.details =
                tr("%1 separate groups: %2").arg(count, groups.join(QStringLiteral(" | ")));
            if (job.simulationType == 1) {
                row.explanation = tr("These bodies do not form one continuous fluid volume. Only "
                                     "a shared face area connects volume regions; point and edge "
                                     "contacts do not.");
                row.suggestion = tr("Suggested action: Remove or hide extra bodies, or create a "
                                    "genuine connecting volume and Unite the connected bodies. "
                                    "Unite cannot bridge empty space.");
            } else {
                row.explanation = tr("The model contains separate networks of thermal regions. "
                                     "There is no shared face interface between the listed "
                                     "groups.");
                row.suggestion = tr("Suggested action: Check the placement and intended thermal "
                                    "interfaces. Separate thermal networks require review; a CHT "
                                    "model with no shared interfaces cannot proceed.");
            }
            break;
        }
        case K::ConnectivityCheckIncomplete:
            row.group = CheckWarnings;
            row.finding = tr("Connectivity check incomplete");
            row.details = message;
            row.explanation = tr("The native interface check could not determine whether this "
                                 "body pair has a usable face-to-face connection.");
            row.suggestion = tr("Suggested action: Inspect the mating faces and their surface "
                                "accuracy before meshing.");
            break;
        // A kind without a case still yields a row, with only the label, names and face filled in
        // here, so the finding is counted and not lost.
        default:
            break;
        }
        add(std::move(row));
    }

    // Serves both a body's own row and the model's row, which differ only in the label. The index
    // into the report is not checked here, so callers pass only bodies that bodyOk accepted.
    void addSmallestEdge(std::size_t body, const QString& label)
    {
        const geometry::BodyCheckSummary& s = job.report.bodies[body];
        CheckResultRow row;
        row.group = CheckInformation;
        row.label = label;
        row.finding = tr("Smallest edge");
        if (s.shortestEdge.empty()) {
            row.details = tr("No feature edges");
            row.explanation =
                tr("This body has no selectable feature edges. Triangle diagonals are excluded.");
        } else {
            row.names << job.bodyNames.value(qsizetype(body));
            row.details =
                tr("Length: %1 %2").arg(measure(s.shortestEdgeLength, 1), job.unitLabel);
            row.explanation = tr("Shortest body-owned feature edge, measured along its complete "
                                 "boundary path. Curved lengths follow the native boundary "
                                 "tessellation; triangle diagonals are excluded.");
            row.edgePath = s.shortestEdge;
        }
        add(std::move(row));
    }

    // Requires a body whose smallestFace is not -1; build makes sure of this before both of its
    // calls.
    void addSmallestFace(std::size_t body, const QString& label)
    {
        const geometry::BodyCheckSummary& s = job.report.bodies[body];
        CheckResultRow row;
        row.group = CheckInformation;
        row.label = label;
        row.names << job.bodyNames.value(qsizetype(body));
        row.face = s.smallestFace;
        row.finding = tr("Smallest surface");
        // The first arg() call fills %1 and %2 together, the second the lowest marker left, which
        // is %3, so the order of the two calls matters.
        row.details = tr("Area: %1 %2²; Face %3")
                          .arg(measure(s.smallestFaceArea, 2), job.unitLabel)
                          .arg(s.smallestFace + 1);
        row.explanation = tr("Smallest logical face of this body, including any holes. This "
                             "measures a whole face, rather than an individual mesh triangle.");
        add(std::move(row));
    }

    void addModelRow(const QString& finding, const QString& details, const QString& explanation)
    {
        CheckResultRow row;
        row.group = CheckInformation;
        row.label = tr("Model");
        row.finding = finding;
        row.details = details;
        row.explanation = explanation;
        add(std::move(row));
    }

    void build()
    {
        const qsizetype listed = job.bodyNames.size();
        // Conversion errors do not depend on the report, so they are shown even if the check
        // itself failed. value() lets the list of errors be shorter than the list of names: the
        // bodies beyond its end count as converted.
        for (qsizetype i = 0; i < listed; ++i) {
            if (job.conversionErrors.value(i).isEmpty())
                continue;
            CheckResultRow row;
            row.label = job.bodyNames[i];
            row.names << job.bodyNames[i];
            row.finding = tr("Native conversion failed");
            row.details = job.conversionErrors[i];
            row.explanation =
                tr("This compatibility body could not be converted for native checking.");
            row.suggestion = tr("Suggested action: Reimport or rebuild this body.");
            add(std::move(row));
        }
        bool incomplete = false;
        using K = geometry::BodyCheckIssueKind;
        for (const Issue& issue : job.report.issues) {
            // Judged before the skip below, so an incomplete check on a body that was not
            // converted still changes the status line.
            incomplete = incomplete || issue.kind == K::OverlapCheckIncomplete ||
                         issue.kind == K::BodyCheckIncomplete ||
                         issue.kind == K::ConnectivityCheckIncomplete;
            // A body that failed to convert already has its row from the loop above, so further
            // issues filed under it are left out. Issues about the whole model have no body to
            // look up and pass.
            if (issue.body != geometry::kWholeModel &&
                !job.conversionErrors.value(qsizetype(issue.body)).isEmpty())
                continue;
            addFinding(issue);
        }

        // Starting from opposite infinities lets the first usable body set all six limits. Without
        // a usable body they stay infinite, which is why the dimensions row needs ok > 0.
        geometry::Point3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL};
        geometry::Point3 hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        double volumes = 0;
        int ok = 0;
        // Index of the body with the shortest edge so far, -1 for none. The comparison is strict,
        // so among equal lengths the first body in the list is kept; smallestBody works the same
        // way with areas.
        long shortestBody = -1;
        long smallestBody = -1;
        for (qsizetype i = 0; i < listed; ++i) {
            const std::size_t b = std::size_t(i);
            if (!bodyOk(b))
                continue;
            const geometry::BodyCheckSummary& s = job.report.bodies[b];
            ++ok;
            const QString name = job.bodyNames[i];
            const QString unit = job.unitLabel;
            CheckResultRow info;
            info.group = CheckInformation;
            info.label = name;
            info.names << name;
            info.finding = tr("Body information");
            info.details = tr("Volume: %1 %2³; area: %3 %2²")
                               .arg(measure(s.volume, 3), unit, measure(s.totalFaceArea, 2));
            info.explanation =
                tr("Closed boundary; no self-intersections detected. %1 faces. Dimensions: %2. "
                   "Volume: %3 %4³. Surface area: %5 %4².")
                    .arg(QString::number(s.faceCount),
                         formatCheckDimensions(s.boundsMin, s.boundsMax, job.metresPerUnit, unit),
                         measure(s.volume, 3), unit, measure(s.totalFaceArea, 2));
            add(std::move(info));
            addSmallestEdge(b, name);
            if (s.smallestFace != -1)
                addSmallestFace(b, name);

            lo = {std::min(lo.x, s.boundsMin.x), std::min(lo.y, s.boundsMin.y),
                  std::min(lo.z, s.boundsMin.z)};
            hi = {std::max(hi.x, s.boundsMax.x), std::max(hi.y, s.boundsMax.y),
                  std::max(hi.z, s.boundsMax.z)};
            volumes += s.volume;
            if (!s.shortestEdge.empty() &&
                (shortestBody < 0 ||
                 s.shortestEdgeLength < job.report.bodies[std::size_t(shortestBody)]
                                            .shortestEdgeLength))
                shortestBody = long(i);
            if (s.smallestFace != -1 &&
                (smallestBody < 0 ||
                 s.smallestFaceArea <
                     job.report.bodies[std::size_t(smallestBody)].smallestFaceArea))
                smallestBody = long(i);
        }

        const bool fluid = job.simulationType == 1;
        addModelRow(tr("Check scope"), tr("%1 visible bodies").arg(listed),
                    tr("Checks visible bodies and the selected simulation's body-count and "
                       "connectivity rules. Hidden bodies, standalone points, curves, surfaces, "
                       "and construction planes are excluded. Curved checks use native "
                       "tessellation; narrow-gap and mesh-resolution checks are not included."));
        addModelRow(tr("Simulation"), fluid ? tr("Fluid") : tr("Conjugate heat transfer"),
                    fluid ? tr("One visible closed fluid body is required.")
                          : tr("At least two closed regions and a shared face interface are "
                               "required."));
        if (ok > 0)
            addModelRow(tr("Dimensions"),
                        formatCheckDimensions(lo, hi, job.metresPerUnit, job.unitLabel),
                        tr("Bounding dimensions of the successfully checked bodies. Sum of body "
                           "volumes: %1 %2³; overlaps are counted in each body.")
                            .arg(measure(volumes, 3), job.unitLabel));
        // With a single usable body these rows would repeat the ones already listed for it.
        if (ok > 1) {
            if (shortestBody >= 0)
                addSmallestEdge(std::size_t(shortestBody),
                                tr("Model / %1").arg(job.bodyNames[shortestBody]));
            if (smallestBody >= 0)
                addSmallestFace(std::size_t(smallestBody),
                                tr("Model / %1").arg(job.bodyNames[smallestBody]));
        }

        // An empty model is reported first, even when a check was incomplete. Errors found do not
        // change the status; they show in the rows and counts.
        if (listed == 0)
            results.status = tr("No visible bodies to check.");
        else if (incomplete)
            results.status = tr("Check finished with incomplete checks. Review the warnings.");
        else
            results.status = tr("Check completed. Curved checks use tessellated geometry.");
    }
};

}  // namespace

CheckResults buildCheckResults(const GeometryCheckJob& job)
{
    Builder builder{job, {}};
    builder.build();
    return builder.results;
}

}  // namespace vrix::geostage
