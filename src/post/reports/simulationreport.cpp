/*
 * Turns a case's report.json and its saved images into a printed report.pdf. writeSimulationReport
 * reads the JSON, clears away an earlier PDF, has simulationReportHtml build one HTML string, and
 * prints that through a QTextDocument onto a QPdfWriter. The chapter functions share no state but
 * the string they append to, so the order of the calls is the order of the chapters. Absent JSON
 * values become 0, empty text, false or a default given at the call, which lets a sparse document
 * still give a report. Page breaks are worked out on a copy before the real document is printed.
 */
#include "post/reports/simulationreport.h"

#include "base/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QAbstractTextDocumentLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QtDebug>

#include <cmath>
#include <memory>

namespace reporthtml {
namespace {
// Project and boundary names, paths and other free text from the document pass through here before
// they enter the HTML. Without it a name such as "a<b" would be read as the start of a tag.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Both texts go in as they are, so the caller escapes what comes from the document; labels may
// hold markup of their own, such as T<sub>ref</sub>. Filling both places in one arg call keeps a
// '%' inside the name from being read as a place holder.
QString item(const QString& name, const QString& value)
{
    return QStringLiteral("<li><b>%1:</b> %2</li>").arg(name, value);
}

QString integer(const QJsonValue& v)
{
    return QString::number(v.toInteger(qint64(v.toDouble())));
}
}  // namespace

// Six significant digits with trailing zeros dropped: 0.25 stays 0.25, 101325 stays 101325, and
// 0.000015 becomes 1.5e-05. The chapters in the other source file use it too, so a change here
// shows across the whole report.
QString g6(double value)
{
    return QString::asprintf("%g", value);
}

// The project's name is the last part of projectDir, so the path must come without a trailing
// slash: QFileInfo takes the part after the last slash, which would then be empty. The date is the
// one in the inputs, not the clock at this moment, so the same inputs give the same header.
void appendHeader(QString& html, const SimulationReportInputs& in)
{
    html += QStringLiteral("<h1>Vrix Simulation Report</h1>");
    html += QStringLiteral("<p><b>Project:</b> %1</p>").arg(esc(QFileInfo(in.projectDir).baseName()));
    html += QStringLiteral("<p><b>Path:</b> %1</p>").arg(esc(QDir::toNativeSeparators(in.projectDir)));
    html += QStringLiteral("<p><b>Date:</b> %1</p>")
                .arg(in.now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    html += QStringLiteral("<hr>");
}

// The four counts are written in any case, as 0 where the document has none, while the file lists
// appear only when they have entries.
void appendGeometry(QString& html, const QJsonObject& geo)
{
    html += QStringLiteral("<h2>Geometry</h2><h3>Statistics</h3><ul>");
    html += item(QStringLiteral("Solids"), integer(geo.value("solids")));
    html += item(QStringLiteral("Faces"), integer(geo.value("faces")));
    html += item(QStringLiteral("Edges"), integer(geo.value("edges")));
    html += item(QStringLiteral("Vertices"), integer(geo.value("vertices")));
    html += QStringLiteral("</ul>");
    // A missing key reads as an empty array and returns before the heading is written, so no
    // heading stands over an empty list. The heading is inserted unescaped and must be a literal;
    // the file names are escaped.
    const auto fileList = [&](const char* key, const QString& heading) {
        const QJsonArray files = geo.value(QLatin1String(key)).toArray();
        if (files.isEmpty())
            return;
        html += QStringLiteral("<h3>%1</h3><ul>").arg(heading);
        for (const QJsonValue& f : files)
            html += QStringLiteral("<li>%1</li>").arg(esc(f.toString()));
        html += QStringLiteral("</ul>");
    };
    fileList("brepFiles", QStringLiteral("BREP files"));
    fileList("stlFiles", QStringLiteral("STL files (Names)"));
}

// The two quality figures are already percentages in the document and are printed without scaling:
// 98.5 becomes "98.5 %". The threshold they refer to is not part of this section's output.
void appendMesh(QString& html, const QJsonObject& mesh)
{
    html += QStringLiteral("<h2>Mesh</h2><h3>Statistics</h3><ul>");
    html += item(QStringLiteral("Cells"), integer(mesh.value("cells")));
    html += item(QStringLiteral("Nodes"), integer(mesh.value("nodes")));
    html += QStringLiteral("</ul><h3>Quality</h3><ul>");
    html += item(QStringLiteral("Orthogonality (≥ threshold)"),
                 g6(mesh.value("orthogonalityPct").toDouble()) + QStringLiteral(" %"));
    html += item(QStringLiteral("Skewness (≤ threshold)"),
                 g6(mesh.value("skewnessPct").toDouble()) + QStringLiteral(" %"));
    html += QStringLiteral("</ul>");
}

namespace {
// Writes lines inside the list item that appendInlets has opened, so it must be called before that
// item is closed. Intensity and length are written without a check and show 0 when absent; k needs
// to be present.
void appendTurbulenceInputs(QString& html, const QJsonObject& b, const QString& model)
{
    html += QStringLiteral("<br>Turbulence intensity, I: %1 %").arg(g6(b.value("I").toDouble()));
    html += QStringLiteral("<br>Characteristic length, L: %1 m").arg(g6(b.value("L").toDouble()));
    if (b.contains("k"))
        html += QStringLiteral("<br>Turbulent kinetic energy, k: %1 m2/s2")
                    .arg(g6(b.value("k").toDouble()));
    // The dissipation quantity must be in the document and also belong to the model that ran. If a
    // boundary still holds both epsilon and omega, a kOmegaSST case shows omega alone, and a model
    // with another name shows neither.
    if (b.contains("epsilon") && model == QLatin1String("kEpsilon"))
        html += QStringLiteral("<br>Dissipation rate, ε: %1 m2/s3")
                    .arg(g6(b.value("epsilon").toDouble()));
    if (b.contains("omega") && model == QLatin1String("kOmegaSST"))
        html += QStringLiteral("<br>Specific dissipation rate, ω: %1 1/s")
                    .arg(g6(b.value("omega").toDouble()));
}

// Turbulence inputs are left out for a laminar case, and temperatures for a case without heat
// transfer: it has none.
void appendInlets(QString& html, const QJsonArray& inlets, bool heat, bool turbulent,
                  const QString& model)
{
    html += QStringLiteral("<h3>Inlets</h3><ul>");
    for (const QJsonValue& value : inlets) {
        const QJsonObject b = value.toObject();
        html += QStringLiteral("<li><b>%1</b> (%2)")
                    .arg(esc(b.value("name").toString()), esc(b.value("type").toString()));
        // Three velocity components take precedence over the mass flow, even for an inlet of type
        // "Mass flow". An inlet with neither a full vector nor that type gets no flow line.
        const QJsonArray velocity = b.value("velocity").toArray();
        if (velocity.size() >= 3)
            html += QStringLiteral("<br>Velocity, U: [%1, %2, %3] m/s")
                        .arg(g6(velocity[0].toDouble()), g6(velocity[1].toDouble()),
                             g6(velocity[2].toDouble()));
        else if (b.value("type").toString() == QLatin1String("Mass flow"))
            html += QStringLiteral("<br>Mass flow, G: %1 kg/s").arg(g6(b.value("massFlow").toDouble()));
        if (heat)
            html += QStringLiteral("<br>Temperature, T: %1 K")
                        .arg(g6(b.value("temperature").toDouble()));
        if (turbulent)
            appendTurbulenceInputs(html, b, model);
        html += QStringLiteral("</li>");
    }
    html += QStringLiteral("</ul>");
}

// How often the run saved, in the terms of the case's controlDict: every N iterations of a
// steady run, seconds of a transient one with the time steps they hold, seconds of pseudo-time
// of a steady run that steps by its Courant number.
QString writeIntervalText(const QJsonObject& run)
{
    const QJsonValue value = run.value("writeInterval");
    if (!value.isDouble())
        return QStringLiteral("Not available");
    // A run that does not say is taken as steady, the same default that appendSetup and
    // simulationReportHtml use; the three must agree or the chapters would describe different
    // kinds of run.
    const bool steady = run.value("steady").toBool(true);
    const bool adaptive = run.value("adaptive").toBool();
    const double dt = run.value("dt").toDouble();
    double interval = value.toDouble();
    QString control = run.value("writeControl").toString();
    if (!run.contains("writeControl")) {
        // A document written before the case's schedule was read: the Setup stage's count.
        if (steady)
            return integer(value);
        // For an adaptive run the stored count is turned into seconds of the maximum step: 20 with
        // dt 0.01 becomes 0.2 s under adjustableRunTime. With a fixed step the count stays a count
        // and is handled as timeStep below.
        control = adaptive ? QStringLiteral("adjustableRunTime") : QStringLiteral("timeStep");
        if (adaptive)
            interval *= dt;
    }
    // Rounded to a whole count for the timeStep wording; the run-time branches go on using the
    // unrounded interval.
    const qint64 every = qRound64(interval);
    if (control == QLatin1String("timeStep")) {
        if (steady)
            return every == 1 ? QStringLiteral("every iteration")
                              : QStringLiteral("every %1 iterations").arg(every);
        // deltaT, the step of the case itself, is preferred, and dt serves when it is absent. An
        // interval of 50 with deltaT 0.002 reads "0.1 s (every 50 time steps)".
        const double step = run.value("deltaT").toDouble(dt);
        return QStringLiteral("%1 s (%2)")
            .arg(g6(double(every) * step), every == 1
                                               ? QStringLiteral("every time step")
                                               : QStringLiteral("every %1 time steps").arg(every));
    }
    if (control == QLatin1String("runTime") || control == QLatin1String("adjustableRunTime")) {
        if (steady)
            return QStringLiteral("%1 s of pseudo-time").arg(g6(interval));
        // A zero or missing dt gives 0 steps, which fails the test below and avoids a division by
        // zero. The tolerance is relative because decimal steps seldom divide exactly: 0.3 / 0.1
        // comes out just under 3 and still counts as 3, while 0.25 / 0.1 = 2.5 is no multiple and
        // leaves the plain "0.25 s".
        const double steps = dt > 0 ? interval / dt : 0.0;
        if (adaptive && steps >= 1 && std::abs(steps - std::round(steps)) <= 1e-6 * steps)
            return QStringLiteral("%1 s (%2 × the maximum time step)")
                .arg(g6(interval))
                .arg(qRound64(steps));
        return g6(interval) + QStringLiteral(" s");
    }
    // Any other control is shown by its own name next to the bare number, with no unit, because
    // its meaning is not known here.
    return QStringLiteral("%1 (%2)").arg(g6(interval), esc(control));
}

// Gravity where the case holds it: a two-phase case always falls under it; a heated one only
// with buoyancy, a Boussinesq fluid's density then following its temperature about the
// reference one.
void appendGravity(QString& html, const QJsonObject& physics)
{
    // The presence of a three-component vector is what says that the case holds gravity. Without
    // it not even the buoyancy line is written.
    const QJsonArray g = physics.value("g").toArray();
    if (g.size() != 3)
        return;
    const bool twoPhase = physics.value("vof").toBool();
    const bool acting = physics.value("buoyancy").toBool();
    // A two-phase case skips this line, as gravity acts there whatever the flag says. For the rest
    // a "No" is still reported before the function returns without the vector.
    if (!twoPhase)
        html +=
            item(QStringLiteral("Buoyancy"), acting ? QStringLiteral("Yes") : QStringLiteral("No"));
    if (!twoPhase && !acting)
        return;
    html += item(QStringLiteral("Gravity, g"),
                 QStringLiteral("[%1, %2, %3] m/s²")
                     .arg(g6(g[0].toDouble()), g6(g[1].toDouble()), g6(g[2].toDouble())));
    // The reference temperature and the expansion coefficient are tested one by one, so a fluid
    // without them shows the gravity vector alone instead of zeros.
    if (physics.value("TRef").isDouble())
        html += item(QStringLiteral("Reference temperature, T<sub>ref</sub>"),
                     g6(physics.value("TRef").toDouble()) + QStringLiteral(" K"));
    if (physics.value("beta").isDouble())
        html += item(QStringLiteral("Thermal expansion coefficient, β"),
                     g6(physics.value("beta").toDouble()) + QStringLiteral(" 1/K"));
}

// Takes the whole boundaries object, as it reads three of its groups: outlets, walls and symmetry
// patches. The heat and vof flags come from the physics section and decide which wall details
// apply; a thermal type left in the document of a case without heat transfer is not shown.
void appendOutletsAndWalls(QString& html, const QJsonObject& boundaries, bool heat, bool vof)
{
    html += QStringLiteral("<h3>Outlets</h3><ul>");
    for (const QJsonValue& value : boundaries.value("outlet").toArray()) {
        const QJsonObject b = value.toObject();
        html += QStringLiteral("<li><b>%1</b> (%2)<br>Pressure: %3 Pa (gauge)</li>")
                    .arg(esc(b.value("name").toString()), esc(b.value("type").toString()),
                         g6(b.value("pressure").toDouble()));
    }
    html += QStringLiteral("</ul><h3>Walls</h3><ul>");
    for (const QJsonValue& value : boundaries.value("walls").toArray()) {
        const QJsonObject b = value.toObject();
        const QString thermal = b.value("thermalType").toString();
        const QString name = esc(b.value("name").toString());
        const QString flow = esc(b.value("flowType").toString());
        if (!heat)
            html += QStringLiteral("<li><b>%1</b> (%2)").arg(name, flow);
        else
            html += QStringLiteral("<li><b>%1</b> (%2, %3)").arg(name, flow, esc(thermal));
        // Only a wall held at a temperature has one; an adiabatic wall (zero gradient) has none.
        if (heat && thermal == QLatin1String("heatFlux"))
            html += QStringLiteral("<br>Heat flux: %1 W/m2").arg(g6(b.value("heatFlux").toDouble()));
        else if (heat && thermal == QLatin1String("fixedValue"))
            html += QStringLiteral("<br>Temperature: %1 K").arg(g6(b.value("temperature").toDouble()));
        else if (heat && thermal == QLatin1String("convection"))
            html += QStringLiteral("<br>Heat-transfer coefficient: %1 W/(m2·K), ambient "
                                   "temperature: %2 K")
                        .arg(g6(b.value("heatTransferCoeff").toDouble()),
                             g6(b.value("ambientTemperature").toDouble()));
        else if (heat)
            html += QStringLiteral("<br>Adiabatic");
        // Zero, missing and negative roughness give no line, so a smooth wall is recognised by the
        // absence of one.
        if (b.value("roughness").toDouble() > 0.0)
            html += QStringLiteral("<br>Roughness: %1 m").arg(g6(b.value("roughness").toDouble()));
        // The angle counts only with wall adhesion switched on; then a missing angle is shown as
        // 90 deg. With adhesion off the stored angle is left out, even if there is one.
        if (vof) {
            if (b.value("vofWallAdhesion").toBool())
                html += QStringLiteral("<br>Contact angle (phase 1): %1 deg")
                            .arg(g6(b.value("vofContactAngle").toDouble(90.0)));
            else
                html += QStringLiteral("<br>Wall adhesion: Off");
        }
        html += QStringLiteral("</li>");
    }
    html += QStringLiteral("</ul>");
    // Unlike outlets and walls, which keep their headings when empty, the symmetry section is
    // dropped altogether when there are no such patches.
    const QJsonArray symmetry = boundaries.value("symmetry").toArray();
    if (symmetry.isEmpty())
        return;
    html += QStringLiteral("<h3>Symmetry patches</h3><ul>");
    for (const QJsonValue& value : symmetry)
        html += QStringLiteral("<li><b>%1</b></li>")
                    .arg(esc(value.toObject().value("name").toString()));
    html += QStringLiteral("</ul>");
}

// The convection the run had, as its schemes group the fields: "Second order: U bounded Gauss
// linearUpwind grad(U); T, k, epsilon bounded Gauss limitedLinear 1".
QString convectionText(const QJsonObject& convection, const QString& stability)
{
    QStringList parts;
    for (const QJsonValue& v : convection.value("schemes").toArray())
        parts.append(esc(v.toObject().value("fields").toString()) + QLatin1Char(' ') +
                     esc(v.toObject().value("scheme").toString()));
    // Anything but "second" or "first", a missing order included, is described as mixed. The
    // stability preset matters for first order alone, where it explains the choice of upwind; its
    // name is compared without regard to case or surrounding spaces.
    const QString order = convection.value("order").toString();
    const QString heading =
        order == QLatin1String("second") ? QStringLiteral("Second order")
        : order == QLatin1String("first")
            ? (stability.trimmed().compare(QLatin1String("Conservative"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("First-order upwind (Conservative stability preset)")
                   : QStringLiteral("First-order upwind"))
            : QStringLiteral("Mixed first and second order");
    return heading + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
}
}  // namespace

// Reads all the flags once and passes them on, so the material, physics and boundary parts agree
// on whether the case has heat transfer and turbulence. The solution section is used for the
// convection row alone; with the default empty object that row is left out.
void appendSetup(QString& html, const QJsonObject& setup, const QJsonObject& solution)
{
    const QJsonObject material = setup.value("material").toObject();
    const QJsonObject run = setup.value("run").toObject();
    const QJsonObject physics = setup.value("physics").toObject();
    const bool heat = physics.value("heat").toBool();
    const bool steady = run.value("steady").toBool(true);
    const QString model = physics.value("model").toString();

    html += QStringLiteral("<h2>Setup</h2><h3>Material properties</h3><ul>");
    html += item(QStringLiteral("Material name"), esc(material.value("Name").toString()));
    // A gas's density follows its pressure and temperature; its value at the reference state
    // stands for it.
    if (material.contains("rhoRef"))
        html += item(QStringLiteral("Density, ρ"),
                     QStringLiteral("varies (ideal gas); %1 kg/m³ at %2 Pa and %3 K")
                         .arg(g6(material.value("rhoRef").toDouble()),
                              g6(material.value("pRef").toDouble()),
                              g6(material.value("TRef").toDouble())));
    else
        html += item(QStringLiteral("Density, ρ"), g6(material.value("rho").toDouble()) + " kg/m³");
    // Viscosity is shown for every case, whereas specific heat and conductivity follow only when
    // the energy equation matters, that is, with heat transfer on.
    html += item(QStringLiteral("Kinematic viscosity, ν"),
                 g6(material.value("nu").toDouble()) + " m²/s");
    if (heat) {
        html += item(QStringLiteral("Specific heat, Cp"),
                     g6(material.value("Cp").toDouble()) + " J/(kg·K)");
        html += item(QStringLiteral("Thermal conductivity, k"),
                     g6(material.value("k").toDouble()) + " W/(m·K)");
    }
    html += QStringLiteral("</ul><h3>Run type</h3><ul>");
    html += item(QStringLiteral("Mode"), steady ? QStringLiteral("Steady") : QStringLiteral("Transient"));
    // The two kinds of run are described by different keys: maxIter for a steady one, dt and
    // totalTime for a transient one. With an adaptive step dt is an upper limit, so its label
    // changes to the maximum time step.
    if (steady) {
        html += item(QStringLiteral("Number of iterations, N"), integer(run.value("maxIter")));
    } else {
        // A transient run is told in seconds: its step and its length. Its iteration count is
        // no length of it.
        html += item(run.value("adaptive").toBool() ? QStringLiteral("Maximum time step, Δt")
                                                    : QStringLiteral("Time step, Δt"),
                     g6(run.value("dt").toDouble()) + " s");
        if (run.value("totalTime").isDouble())
            html +=
                item(QStringLiteral("Total time"), g6(run.value("totalTime").toDouble()) + " s");
    }
    html += item(QStringLiteral("Write interval"), writeIntervalText(run));
    html += QStringLiteral("</ul><h3>Physics</h3><ul>");
    const auto yesNo = [](bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); };
    html += item(QStringLiteral("Incompressible"), yesNo(physics.value("incompress").toBool()));
    html += item(QStringLiteral("Heat transfer"),
                 heat ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    const bool turbulent = physics.value("turbulent").toBool();
    html += item(QStringLiteral("Turbulence"), yesNo(turbulent));
    if (turbulent)
        html += item(QStringLiteral("Model"), esc(model));
    appendGravity(html, physics);
    // The test on the schemes guards convectionText, which would otherwise describe an empty
    // object as "Mixed first and second order" with nothing after it.
    const QJsonObject convection = solution.value("convection").toObject();
    if (!convection.value("schemes").toArray().isEmpty())
        html += item(QStringLiteral("Convection schemes"),
                     convectionText(convection, solution.value("stability").toString()));
    html += QStringLiteral("</ul><h3>Resources</h3><ul>");
    html += item(QStringLiteral("Cores"), integer(setup.value("numCore")));
    html += QStringLiteral("</ul>");

    const QJsonObject boundaries = setup.value("boundaries").toObject();
    appendInlets(html, boundaries.value("inlet").toArray(), heat, turbulent, model);
    appendOutletsAndWalls(html, boundaries, heat, physics.value("vof").toBool());
}

}  // namespace reporthtml

// Missing sections arrive as empty objects, so each chapter is still called and writes its
// headings with defaults. The solution section is passed twice, to the setup chapter for the
// convection and to its own chapter. The string is a fragment without html or body tags, which
// QTextDocument::setHtml accepts.
QString simulationReportHtml(const SimulationReportInputs& inputs, const QJsonObject& document)
{
    using namespace reporthtml;
    QString html;
    appendHeader(html, inputs);
    appendGeometry(html, document.value("geometry").toObject());
    appendMesh(html, document.value("mesh").toObject());
    appendSetup(html, document.value("setup").toObject(), document.value("solution").toObject());
    appendSolution(html, document.value("solution").toObject(),
                   inputs.projectDir + QStringLiteral("/Result"));
    appendResult(html, document.value("result").toObject(), inputs,
                 document.value("setup").toObject().value("run").toObject().value("steady").toBool(true));
    return html;
}

// The screen resolution the print takes its 2 cm text margins in.
Q_GUI_EXPORT int qt_defaultDpiX();
Q_GUI_EXPORT int qt_defaultDpiY();

namespace {
// A heading left at the foot of a page, with what it heads on the next, starts the next page
// instead, together with the headings right above it on that page (a chapter's title above
// its first section's). A copy of the document is laid out as QTextDocument::print lays out
// its own copy (the device's pages, 2 cm margins, its page numbers kept); each such heading
// gets a page break before it, and the pass repeats on the new layout until none moves.
void keepHeadingsWithNext(QTextDocument& document, QPagedPaintDevice& device)
{
    // The copy takes the layout settings, so the real document keeps its own page size and margins
    // until print sets them. The layout pointer belongs to the copy and is valid as long as the
    // copy lives.
    std::unique_ptr<QTextDocument> probe(document.clone());
    QAbstractTextDocumentLayout* layout = probe->documentLayout();
    // Text must be measured with the fonts' metrics on the output device. The device therefore
    // needs its final resolution before this function is called.
    layout->setPaintDevice(&device);
    QTextFrameFormat frame = probe->rootFrame()->frameFormat();
    // 2 cm in inches times the screen's dots per inch, cut to an integer: at 96 dpi 75.59 becomes
    // 75. The same cut as in print matters, since a small difference in margin could move a line
    // to another page.
    frame.setLeftMargin(int((2 / 2.54) * qt_defaultDpiX()));
    frame.setRightMargin(int((2 / 2.54) * qt_defaultDpiX()));
    frame.setTopMargin(int((2 / 2.54) * qt_defaultDpiY()));
    frame.setBottomMargin(int((2 / 2.54) * qt_defaultDpiY()));
    probe->rootFrame()->setFrameFormat(frame);
    const qreal pageHeight = device.height();
    probe->setPageSize(QSizeF(device.width(), pageHeight));
    // Block positions run on through all the pages, so dividing by the page height and cutting
    // gives a page index from 0: with a height of 1000, a top of 2350 lies on page 2.
    const auto page = [&](const QTextBlock& block) {
        return int(layout->blockBoundingRect(block).top() / pageHeight);
    };
    // The validity check lets the walk backwards below ask about the block before the first one,
    // which is invalid and so counts as no heading.
    const auto heading = [](const QTextBlock& block) {
        return block.isValid() && block.blockFormat().headingLevel() > 0;
    };
    const auto startsPage = [](const QTextBlock& block) {
        return bool(block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    };
    // Starts from the block's present format and adds one flag, so the heading level, margins and
    // any other break policy stay as they were.
    const auto breakBefore = [](const QTextBlock& block) {
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
    };
    // The loop ends because a break is put only before a block that has none, and the number of
    // blocks is finite. After a break everything below may move, so the scan starts again from the
    // top instead of going on with stale page numbers.
    for (bool moved = true; moved;) {
        moved = false;
        for (QTextBlock block = probe->begin(); block.isValid(); block = block.next()) {
            // The last block has nothing after it that it could be parted from.
            if (!heading(block) || !block.next().isValid())
                continue;
            const int at = page(block);
            if (page(block.next()) == at)
                continue;
            // Climbs over the headings directly above on the same page. With "Setup" and "Material
            // properties" at the foot of one page and the list on the next, the scan stops at
            // "Material properties" and the climb ends at "Setup", so both move together.
            QTextBlock first = block;
            while (!startsPage(first) && heading(first.previous()) &&
                   page(first.previous()) == at)
                first = first.previous();
            // Headings that already start their page gain nothing from a break.
            if (startsPage(first) || !first.previous().isValid() || page(first.previous()) != at)
                continue;
            // The copy is changed so that the next pass sees the new layout, and the document so
            // that the print does. The block number finds the same paragraph in both, because
            // formatting changes neither add nor remove blocks.
            breakBefore(first);
            breakBefore(document.findBlockByNumber(first.blockNumber()));
            moved = true;
            break;
        }
    }
}

// Checks the file on disk: a missing or empty file has size 0 and is rejected before it is opened.
// It looks at the first four bytes and says nothing about the pages that follow.
bool isPdf(const QString& path)
{
    QFile file(path);
    return file.size() > 0 && file.open(QIODevice::ReadOnly) && file.read(4) == "%PDF";
}
}  // namespace

// Each failure returns early with written still false and the reason in error. pdfPath is set
// before most of the checks, so a filled path does not mean that there is a report; callers must
// look at written.
SimulationReportOutcome writeSimulationReport(const SimulationReportInputs& inputs)
{
    SimulationReportOutcome out;
    QDir().mkpath(inputs.outputDir);
    const QString jsonPath = inputs.outputDir + QStringLiteral("/report.json");
    out.pdfPath = inputs.outputDir + QStringLiteral("/report.pdf");

    QFile json(jsonPath);
    if (!json.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Can't open" << jsonPath;
        out.error = QStringLiteral("Can't open %1").arg(QDir::toNativeSeparators(jsonPath));
        return out;
    }
    // Text that cannot be parsed gives a null document, whose object is empty. The run then goes
    // on and prints the defaults, while a file that cannot be opened ends it above.
    const QJsonObject document = QJsonDocument::fromJson(json.readAll()).object();
    json.close();

    // An older report must not pass for the new one. Something else under the report's name (a
    // folder, say) is no old report: the message says what is in the way.
    const QFileInfo existing(out.pdfPath);
    if (existing.isDir()) {
        out.error = QStringLiteral("The report could not be written to %1: a folder of that "
                                   "name is in the way.")
                        .arg(QDir::toNativeSeparators(out.pdfPath));
        return out;
    }
    // Removing the old file first is what gives the isPdf check at the end its meaning: if
    // printing fails, no earlier PDF is left to pass it. A file that cannot be removed, for
    // instance because a viewer holds it open, stops the report here.
    if (existing.exists() && !QFile::remove(out.pdfPath)) {
        out.error = QStringLiteral("The old report could not be replaced: %1")
                        .arg(QDir::toNativeSeparators(out.pdfPath));
        return out;
    }
    const QString html = simulationReportHtml(inputs, document);
    {
        // The block ends the writer's life before the file is checked. The PDF is completed when
        // the writer is destroyed, so isPdf must not look at it inside these braces.
        QPdfWriter writer(out.pdfPath);
        // Set before the layout is measured, because the device's width and height in dots follow
        // from it.
        writer.setResolution(1200);
        writer.setTitle(QStringLiteral("%1 - Vrix Simulation Report")
                            .arg(QFileInfo(inputs.projectDir).baseName()));
        QTextDocument text;
        text.setHtml(html);
        // Must come after setHtml, which replaces the content, and before print, which makes its
        // own copy of the document with the breaks in it.
        keepHeadingsWithNext(text, writer);
        text.print(&writer);
    }
    // Success is judged by the file itself, as the result of printing is not reported by print.
    out.written = isPdf(out.pdfPath);
    if (!out.written) {
        out.error = QStringLiteral("The report could not be written to %1")
                        .arg(QDir::toNativeSeparators(out.pdfPath));
        return out;
    }
    Logger::instance().log(0, QString(),
                           QStringLiteral("✅ Report generated at: ") + out.pdfPath);
    return out;
}
