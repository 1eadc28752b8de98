#include "base/logger.h"
#include "platform/atomicfile.h"
#include "setup/model/casetext.h"
#include "setup/model/dictentries.h"
#include "setup/model/meshreaders.h"
#include "setup/model/monitorfunctions.h"
#include "setup/model/patchnames.h"
#include "setup/model/setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>

namespace {
QString number12(double v)
{
    return QString::number(v, 'g', 12);
}

// The entry's name without the quotes a quoted name is written with.
QString bareName(const QString& name)
{
    return name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))
               ? name.mid(1, name.size() - 2)
               : name;
}

// A directive line of a functions block that stays: every one but an #include of a file that
// is not there (the solver stops at it), such as an object file of the functions folder that
// the new block does not write again.
bool keepsDirective(const QString& line, const QString& systemFolder)
{
    static const QRegularExpression include(QStringLiteral(R"re(^#include\s+"([^"]+)")re"));
    const QRegularExpressionMatch m = include.match(line);
    if (!m.hasMatch())
        return true;
    const QString file = m.captured(1);
    return QFileInfo::exists(QDir::isAbsolutePath(file) ? file
                                                        : systemFolder + QLatin1Char('/') + file);
}

// The controlDict with its first "functions" block replaced by one that holds the `own`
// objects and include lines, and beside them every other object and directive of the old
// block, by name: what the case was written with (the Mach number, the end-time save, the
// two-phase outputs, a model's own objects) stays, while an object of the same name as one of
// `own` is replaced by it. Comments are passed over: a "functions" or a brace in a comment
// must not move the cut. The new block goes at the end of the file.
QString withFunctionsMerged(const QString& text, const QString& own, const QStringList& includes,
                            const QString& systemFolder)
{
    QSet<QString> ownNames;
    for (const DictionaryEntry& e : scanDictionaryEntries(own, 0, int(own.size())))
        ownNames.insert(bareName(e.name));
    const QString blanked = blankComments(text);
    QString rest = text;
    QString kept;
    QStringList directives;
    for (const DictionaryEntry& block : scanDictionaryEntries(blanked, 0, int(blanked.size()))) {
        if (!block.isBlock || block.name != QLatin1String("functions"))
            continue;
        const QList<DictionaryEntry> inner = scanDictionaryEntries(blanked, block.start, block.end);
        for (const DictionaryEntry& e : inner)
            if (!ownNames.contains(bareName(e.name)))
                kept += QStringLiteral("    ") +
                        text.mid(e.nameStart, e.end + 1 - e.nameStart).trimmed() +
                        QLatin1Char('\n');
        // Directive lines stand outside every entry of the block.
        int at = block.start;
        while (at < block.end) {
            int lineEnd = int(blanked.indexOf(QLatin1Char('\n'), at));
            if (lineEnd < 0 || lineEnd > block.end)
                lineEnd = block.end;
            const QString line = blanked.mid(at, lineEnd - at).trimmed();
            const bool insideEntry = std::any_of(inner.cbegin(), inner.cend(), [&](const auto& e) {
                return at > e.nameStart && at <= e.end;
            });
            if (line.startsWith(QLatin1Char('#')) && !insideEntry &&
                keepsDirective(line, systemFolder) && !includes.contains(line))
                directives << line;
            at = lineEnd + 1;
        }
        rest = text.left(block.nameStart) + text.mid(block.end + 1);
        break;
    }
    QString merged = QStringLiteral("\nfunctions\n{\n") + kept + own;
    for (const QString& line : directives + includes)
        merged += QStringLiteral("    ") + line + QLatin1Char('\n');
    return rest.trimmed() + QStringLiteral("\n\n") + merged + QStringLiteral("}\n");
}

// Empties the folder of files (creating it when missing); its sub-folders stay.
void resetFunctionsFolder(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists()) {
        QDir().mkpath(folder);
        return;
    }
    for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(file);
}
}  // namespace

bool Setup::multiRegionMonitors() const
{
    return simulation_type == 2 && heat_transfer && readCellZoneNames(projectPath).size() >= 2;
}

// The regions that get objects of their own: the fluid regions of a multi-region case, else
// one entry without a name.
QStringList Setup::monitorRegionNames() const
{
    return multiRegionMonitors() ? fluidRegions() : QStringList{QString()};
}

QString Setup::acousticPowerFunctionText() const
{
    if (acoustic_model != 1 || !flow_mode)
        return {};
    const bool referenceDensity = flow_type && !hasMultipleSpecies() && simulation_type != 2;
    QString text;
    for (const QString& region : monitorRegionNames()) {
        text += QStringLiteral("    proudmanAcousticPower");
        if (!region.isEmpty())
            text += QLatin1Char('_') + region;
        text += QStringLiteral("\n    {\n"
                               "        type            proudmanAcousticPower;\n"
                               "        libs            (\"libfieldFunctionObjects\");\n"
                               "        useNamePrefix   false;\n"
                               "        executeControl  writeTime;\n"
                               "        writeControl    writeTime;\n"
                               "        writeInterval   1;\n"
                               "        alphaEps        0.1;\n");
        if (!region.isEmpty())
            text += QStringLiteral("        region          ") + region + QStringLiteral(";\n");
        if (referenceDensity)
            text += QStringLiteral("        rhoInf          ") + number12(fluidMaterial.density) +
                    QStringLiteral(";\n        aRef            ") +
                    number12(acoustic_sound_speed) + QStringLiteral(";\n");
        text += QStringLiteral("    }\n");
    }
    return text;
}

QString Setup::wallYPlusFunctionText() const
{
    if (!flow_mode)
        return {};
    QString text;
    for (const QString& region : monitorRegionNames()) {
        text += QStringLiteral("vrixWallYPlus");
        if (!region.isEmpty())
            text += QLatin1Char('_') + region;
        text += QStringLiteral("\n{ type yPlus; libs (\"libfieldFunctionObjects\"); "
                               "useNamePrefix false; useWallFunction true; executeControl "
                               "writeTime; writeControl writeTime; writeInterval 1;");
        if (!region.isEmpty())
            text += QStringLiteral(" region \"") + region + QStringLiteral("\";");
        text += QStringLiteral(" }\n");
    }
    return text;
}

QString Setup::endWriteFunctionText(const QString& endTime) const
{
    if (steady)
        return {};
    // The solver saves only on its schedule, and a run ends at the first step past its end time
    // less half a step. The object is active from that same time on (its start less half a
    // step), so it writes the last step: every field the solver saves, and the time's own
    // record, so that the run can go on from it. On a save it leaves what the solver wrote.
    QString text;
    const QStringList regions = multiRegionMonitors() ? fluidRegions() + solidRegions()
                                                      : QStringList{QString()};
    for (const QString& region : regions) {
        text += QStringLiteral("vrixEndWrite");
        if (!region.isEmpty())
            text += QLatin1Char('_') + region;
        text += QStringLiteral("\n{ type writeObjects; libs (\"libutilityFunctionObjects\"); "
                               "objects (\".*\"); writeOption autoWrite; executeControl "
                               "timeStep; writeControl timeStep; writeInterval 1; timeStart ") +
                endTime + QLatin1Char(';');
        if (!region.isEmpty())
            text += QStringLiteral(" region \"") + region + QStringLiteral("\";");
        text += QStringLiteral(" }\n");
    }
    // The two-phase fields the solver keeps without saving them (vofFunctionObjects saves them
    // on the schedule).
    if (vof)
        text += QStringLiteral("vrixEndWriteVof\n{ type writeObjects; libs "
                               "(\"libutilityFunctionObjects\"); objects (rho alpha.phase2); "
                               "writeOption anyWrite; executeControl timeStep; writeControl "
                               "timeStep; writeInterval 1; timeStart ") +
                endTime + QStringLiteral("; }\n");
    return text;
}

QString Setup::vofFunctionObjects() const
{
    if (!vof)
        return {};
    QString text = QStringLiteral(
        "vrixVofFields\n{ type writeObjects; libs (\"libutilityFunctionObjects\"); objects (rho "
        "alpha.phase2); writeOption anyWrite; executeControl writeTime; writeControl writeTime; "
        "writeInterval 1; }\n");
    QStringList patches;
    for (const strInlet& r : inlets)
        patches << r.geometryName;
    for (const strOutlet& r : outlets)
        patches << r.geometryName;
    for (const strWall& r : walls)
        patches << wallPatchNames(r);
    for (const strSymmetry& r : symmetries)
        patches << r.geometryName;
    patches.removeAll(QString());
    patches.removeDuplicates();
    // One sum per patch: a single object over several patches is refused by the solver.
    for (const QString& patch : patches)
        text += QStringLiteral("vrixVofMassFlow_%1\n{ type surfaceFieldValue; libs "
                               "(\"libfieldFunctionObjects\"); regionType patch; name %1; "
                               "operation sum; fields (rhoPhi); log true; writeFields false; "
                               "executeControl timeStep; executeInterval 1; writeControl "
                               "timeStep; writeInterval 1; }\n")
                    .arg(patch);
    return text;
}

void Setup::appendControlDictFunction(QString monitorPoints, QList<solMonPoint> entities)
{
    const QString project = monitorPoints;
    const bool multiRegion = multiRegionMonitors();
    const QString fluid = fluidRegionName();
    const QString solid = solidRegionName();
    const QString functions = project + QStringLiteral("/Solution/system/functions");
    resetFunctionsFolder(functions);

    QList<solMonPoint> points;
    for (const solMonPoint& e : entities)
        if (e.name.startsWith(QLatin1String("Pnt")) && e.enabled)
            points << e;
    if (!points.isEmpty()) {
        QFile file(functions + QStringLiteral("/myProbes"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream out(&file);
            if (multiRegion) {
                QList<solMonPoint> fluidPoints, solidPoints;
                for (const solMonPoint& p : points) {
                    const QString region =
                        regionLocator_ ? regionLocator_(project, p.x, p.y, p.z) : QString();
                    const bool inSolid =
                        !solid.isEmpty() && solid.compare(region, Qt::CaseInsensitive) == 0;
                    (inSolid ? solidPoints : fluidPoints) << p;
                }
                probesFunctionText(QStringLiteral("myProbes_") + fluid, fluid, fluidPoints, out);
                probesFunctionText(QStringLiteral("myProbes_") + solid, solid, solidPoints, out);
            } else {
                probesFunctionText(QStringLiteral("myProbes"), QString(), points, out);
            }
        }
    }

    QStringList objects;
    for (const solMonPoint& e : entities) {
        if (e.name.startsWith(QLatin1String("Pnt")))
            continue;
        const QString field = monitorField(e.variable);
        if (!field.isEmpty())
            objects << patchAverageFunctionText(functions, e.name, field);
    }

    if (!multiRegion) {
        QString boundary = project + QStringLiteral("/Solution/constant/polyMesh/boundary");
        if (!QFileInfo::exists(boundary))
            boundary = project + QStringLiteral("/Mesh/constant/polyMesh/boundary");
        const bool haveBoundary = QFileInfo::exists(boundary);
        const auto fluxes = [&](const QStringList& names, const QString& prefix,
                                const QString& skipped) {
            for (const QString& name : names) {
                if (!haveBoundary || dictionaryHasBlock(boundary, name))
                    objects << patchFlowFunctionText(functions, name, prefix);
                else
                    Logger::instance().log(1, QString(), skipped + name);
            }
        };
        QStringList inletNames, outletNames;
        for (const strInlet& r : inlets)
            inletNames << r.geometryName;
        for (const strOutlet& r : outlets)
            outletNames << r.geometryName;
        fluxes(uniqueTrimmedNames(inletNames), QStringLiteral("inletFlux"),
               QStringLiteral("Skipping inlet flux monitor for missing patch: "));
        fluxes(uniqueTrimmedNames(outletNames), QStringLiteral("outletFlux"),
               QStringLiteral("Skipping outlet flux monitor for missing patch: "));
    }

    QStringList includes;
    if (!points.isEmpty())
        includes << QStringLiteral("#include \"functions/myProbes\"");
    for (const QString& object : objects)
        includes << QStringLiteral("#include \"functions/") + object + QLatin1Char('"');

    const QString controlDict = project + QStringLiteral("/Solution/system/controlDict");
    QString text;
    if (!readCaseText(controlDict, &text)) {
        Logger::instance().log(1, QString(),
                               QStringLiteral("Could not open controlDict for patching: ") +
                                   controlDict);
        return;
    }
    const QString patched = withFunctionsMerged(
        text, acousticPowerFunctionText() + wallYPlusFunctionText() + vofFunctionObjects(),
        includes, project + QStringLiteral("/Solution/system"));
    if (!vrix::platform::writeFileAtomically(controlDict, patched.toUtf8())) {
        Logger::instance().log(1, QString(),
                               QStringLiteral("Could not rewrite controlDict: ") + controlDict);
        return;
    }
    Logger::instance().log(0, QString(),
                           QStringLiteral("Functions written to system/functions/ and "
                                          "controlDict updated."));
}
