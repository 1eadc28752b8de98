#include "solver/heatbalance.h"

#include "platform/atomicfile.h"
#include "solver/casereaders.h"
#include "solver/dicttext.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QString kFunctionsFile = QStringLiteral("/system/functions/vrixHeatBalance");
const QString kIncludeLine = QStringLiteral("    #include \"functions/vrixHeatBalance\"");

bool writeText(const QString& path, const QString& text)
{
    return vrix::platform::writeFileAtomically(path, text.toUtf8());
}

// A function object of the field-functions library run at every time step without output
// files of its own.
QString codedObject(const QString& name, const QString& body)
{
    return name + QStringLiteral(
                      "\n{\n libs (\"libfieldFunctionObjects\");\n executeControl timeStep; "
                      "executeInterval 1; writeControl none;\n") +
           body + QStringLiteral("\n}\n");
}

QString functionObjectText(const HeatBalanceMonitor& monitor, double tRef, double alphaLaminar)
{
    QString text = codedObject(QStringLiteral("vrixBalanceGradient"),
                               QStringLiteral(" type grad; field T; result vrixBalanceGradT;"));
    // The reference object adds its offset to the field; it takes no reference value of its
    // own, so the reference temperature goes in as a negative offset.
    if (monitor.turbulent)
        text += codedObject(QStringLiteral("vrixBalanceDiffusivity"),
                            QStringLiteral(" type reference; field alphat; offset ") +
                                formatGeneral(alphaLaminar, 17) +
                                QStringLiteral("; result vrixBalanceAlphaEff;"));
    text +=
        codedObject(QStringLiteral("vrixBalanceReferenceTemperature"),
                    QStringLiteral(" type reference; field T; offset ") + formatGeneral(-tRef, 17) +
                        QStringLiteral("; result vrixBalanceTemperature;"));
    if (monitor.transient) {
        text += codedObject(QStringLiteral("vrixBalanceTimeDerivative"),
                            QStringLiteral(" type ddt; field T; result vrixBalanceDdtT;"));
        text += QStringLiteral(
            "vrixBalanceStorage\n{ type volFieldValue; libs (\"libfieldFunctionObjects\");\n"
            " writeControl timeStep; writeInterval 1; log true; writeFields false;\n"
            " regionType all; operation volIntegrate; fields (vrixBalanceDdtT); }\n");
    }
    // Turbulent conduction is the effective diffusivity times the gradient's normal component,
    // summed over the faces: the gradient, a vector field, is the weight, whose flux through a
    // face is that component times the face area.
    const QString conduction =
        monitor.turbulent
            ? QStringLiteral(" operation weightedAreaIntegrate; weightField "
                             "vrixBalanceGradT; fields (vrixBalanceAlphaEff);\n")
            : QStringLiteral(" operation areaNormalIntegrate; fields (vrixBalanceGradT);\n");
    QStringList patches(monitor.balancePatches.begin(), monitor.balancePatches.end());
    std::sort(patches.begin(), patches.end());
    for (int i = 0; i < patches.size(); ++i) {
        for (const char* kind : {"Conduction", "Advection"}) {
            text += QStringLiteral("vrixBalance%1_%2\n").arg(QLatin1String(kind)).arg(i);
            text += QStringLiteral(
                "{ type surfaceFieldValue; libs (\"libfieldFunctionObjects\");\n"
                " writeControl timeStep; writeInterval 1; log true; writeFields false;\n");
            text += QStringLiteral(" regionType patch; name \"") + patches.at(i) +
                    QStringLiteral("\";\n");
            text += QLatin1String(kind) == QLatin1String("Conduction")
                        ? conduction
                        : QStringLiteral(" operation weightedSum; weightField phi; "
                                         "fields (vrixBalanceTemperature);\n");
            text += QStringLiteral("}\n");
        }
    }
    return text;
}

double parseFinite(const QString& text, bool* ok)
{
    const double value = QLocale::c().toDouble(text, ok);
    *ok = *ok && std::isfinite(value);
    return value;
}

}  // namespace

bool prepareHeatBalance(HeatBalanceMonitor& monitor, const QString& caseFolder, bool heatTransfer,
                        bool resume)
{
    monitor = HeatBalanceMonitor();
    monitor.caseFolder = caseFolder;
    const QString balanceFile = caseFolder + QStringLiteral("/heatBalance.json");
    if (!resume)
        QFile::remove(balanceFile);

    const QString controlDict = caseFolder + QStringLiteral("/system/controlDict");
    QString text;
    if (!readUtf8File(controlDict, &text)) {
        monitor.reason = QStringLiteral("Cannot read controlDict for heat balance.");
        return false;
    }
    static const QRegularExpression include(
        QStringLiteral("(^|\\n)[ \\t]*#include(?:IfPresent)?[ \\t]+\"functions/vrixHeatBalance\"[^\\n]*"),
        QRegularExpression::MultilineOption);
    QString cleaned = text;
    cleaned.remove(include);
    const QString functionsFile = caseFolder + kFunctionsFile;
    QFile::remove(functionsFile);

    auto refuse = [&](const QString& message) {
        monitor.reason = message;
        QFile::remove(balanceFile);
        if (cleaned != text && !writeText(controlDict, cleaned))
            monitor.reason +=
                QStringLiteral(" Cannot remove the previous heat-balance monitor from controlDict.");
        return false;
    };

    if (!heatTransfer)
        return refuse(QStringLiteral("Heat transfer is disabled."));
    const QString app = applicationFromControlDict(caseFolder);
    if (app != QLatin1String("buoyantBoussinesqSimpleFoam") &&
        app != QLatin1String("buoyantBoussinesqPimpleFoam"))
        return refuse(QStringLiteral(
            "Heat balance currently requires a single-region Boussinesq temperature solver; this "
            "solver's full energy terms are not implemented."));

    const QString transport =
        readFileWithoutComments(caseFolder + QStringLiteral("/constant/transportProperties"));
    const double rho = readDictScalar(transport, QStringLiteral("rho"));
    const double cp = readDictScalar(transport, QStringLiteral("Cp"));
    const double nu = readDictScalar(transport, QStringLiteral("nu"));
    const double pr = readDictScalar(transport, QStringLiteral("Pr"));
    const double tRef = readDictScalar(transport, QStringLiteral("TRef"));
    monitor.rhoCp = rho * cp;
    const double conductivity = rho * cp * nu / pr;
    if (!(rho > 0) || !(cp > 0) || !(conductivity > 0) || !std::isfinite(monitor.rhoCp) ||
        !std::isfinite(tRef))
        return refuse(
            QStringLiteral("Constant rho, Cp, conductivity and TRef are required for heat balance."));

    static const QRegularExpression radiationOn(
        QStringLiteral("\\bradiation\\s+(?:on|true|yes|1)\\s*;"));
    if (readFileWithoutComments(caseFolder + QStringLiteral("/constant/radiationProperties"))
            .contains(radiationOn))
        return refuse(
            QStringLiteral("Radiative energy transfer is not yet included in heat balance."));
    static const QRegularExpression sourceType(QStringLiteral("\\btype\\s+[^;]+;"));
    for (const char* folder : {"/constant/fvOptions", "/system/fvOptions"})
        if (readFileWithoutComments(caseFolder + QLatin1String(folder)).contains(sourceType))
            return refuse(QStringLiteral(
                "Energy source terms in fvOptions are not yet included in heat balance."));

    const QString schemes = readFileWithoutComments(caseFolder + QStringLiteral("/system/fvSchemes"));
    static const QRegularExpression steadyState(QStringLiteral("\\bsteadyState\\b"));
    static const QRegularExpression timeScheme(
        QStringLiteral("\\bdefault\\s+(?:Euler|backward)\\s*;"));
    monitor.transient = !schemes.contains(steadyState);
    if (monitor.transient && !schemes.contains(timeScheme))
        return refuse(QStringLiteral(
            "Transient heat balance requires Euler or backward time discretization."));

    for (const auto& [name, type] :
         readBoundaryPatchTypes(caseFolder + QStringLiteral("/constant/polyMesh/boundary"))) {
        if (type == QLatin1String("wall") || type == QLatin1String("patch"))
            monitor.balancePatches.insert(name);
        else if (type == QLatin1String("empty") || type == QLatin1String("symmetry") ||
                 type == QLatin1String("symmetryPlane") || type == QLatin1String("wedge") ||
                 type.startsWith(QLatin1String("cyclic")))
            continue;
        else
            return refuse(QStringLiteral("Unsupported boundary type in heat balance: ") + type);
    }
    if (monitor.balancePatches.isEmpty())
        return refuse(
            QStringLiteral("No physical boundary patches are available for heat balance."));

    const QString turbulence =
        readFileWithoutComments(caseFolder + QStringLiteral("/constant/turbulenceProperties"));
    if (turbulence.isEmpty())
        return refuse(QStringLiteral("Cannot determine the heat-balance turbulence model."));
    static const QRegularExpression laminar(QStringLiteral("\\bsimulationType\\s+laminar\\s*;"));
    monitor.turbulent = !turbulence.contains(laminar);
    if (monitor.turbulent) {
        monitor.conductionOperation = QStringLiteral("weightedAreaIntegrate");
        monitor.gradientField = QStringLiteral("vrixBalanceAlphaEff");
        monitor.conductionFactor = -monitor.rhoCp;
    } else {
        monitor.conductionOperation = QStringLiteral("areaNormalIntegrate");
        monitor.gradientField = QStringLiteral("vrixBalanceGradT");
        monitor.conductionFactor = -conductivity;
    }

    if (!QDir().mkpath(caseFolder + QStringLiteral("/system/functions")) ||
        !writeText(functionsFile, functionObjectText(monitor, tRef, nu / pr)))
        return refuse(QStringLiteral("Cannot write the heat-balance function objects."));

    static const QRegularExpression functionsBlock(QStringLiteral("\\bfunctions\\s*\\{"));
    const QRegularExpressionMatch block = functionsBlock.match(cleaned);
    QString included = cleaned;
    if (block.hasMatch()) {
        // The line feed that follows the brace already ends the include line; adding another
        // would leave one blank line more behind every removal.
        const int at = int(block.capturedEnd());
        const bool lineFollows = at < included.size() && included.at(at) == u'\n';
        included.insert(at, QLatin1Char('\n') + kIncludeLine +
                                (lineFollows ? QString() : QStringLiteral("\n")));
    } else
        included += QStringLiteral("\nfunctions\n{\n") + kIncludeLine + QStringLiteral("\n}\n");
    if (!writeText(controlDict, included)) {
        QFile::remove(functionsFile);
        return refuse(QStringLiteral("Cannot activate the heat-balance function objects."));
    }
    monitor.active = true;
    return true;
}

bool HeatBalanceMonitor::parseLine(const QString& line, HeatBalanceSample& sample)
{
    if (!collectLine(line, sample))
        return false;
    writeHeatBalanceFile(*this, sample);
    return true;
}

bool HeatBalanceMonitor::collectLine(const QString& line, HeatBalanceSample& sample)
{
    if (!active)
        return false;
    if (line.startsWith(QLatin1String("Time ="))) {
        bool ok = false;
        const double value = parseFinite(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed(), &ok);
        if (ok && (std::isnan(time) || value != time)) {
            time = value;
            conduction.clear();
            advection.clear();
            sampleDone = false;
            storage = transient ? std::nan("") : 0.0;
        }
        return false;
    }
    if (sampleDone || !std::isfinite(time))
        return false;
    static const QRegularExpression surface(
        QStringLiteral("(areaNormalIntegrate|weightedAreaIntegrate|weightedSum)\\(\\s*\"?([^)\"]+)"
                       "\"?\\s*\\)\\s+of\\s+"
                       "(vrixBalanceGradT|vrixBalanceAlphaEff|vrixBalanceTemperature)\\s*=\\s*"
                       "([+-]?[0-9.]+(?:[eE][+-]?[0-9]+)?)\\s*$"));
    static const QRegularExpression stored(QStringLiteral(
        "volIntegrate\\([^)]*\\)\\s+of\\s+vrixBalanceDdtT\\s*=\\s*([+-]?[0-9.]+(?:[eE][+-]?[0-9]+)?)"));
    // The values in W are kept as they come out, an overflow of the factor included: such a
    // term still completes the time, whose sample then says why it has no balance.
    QRegularExpressionMatch m = surface.match(line);
    if (m.hasMatch()) {
        const QString patch = m.captured(2).trimmed();
        bool ok = false;
        const double value = parseFinite(m.captured(4), &ok);
        if (!balancePatches.contains(patch) || !ok)
            return false;
        if (m.captured(1) == conductionOperation && m.captured(3) == gradientField)
            conduction[patch] = value * conductionFactor;
        else if (m.captured(1) == QLatin1String("weightedSum") &&
                 m.captured(3) == QLatin1String("vrixBalanceTemperature"))
            advection[patch] = value * rhoCp;
    } else if (transient && (m = stored.match(line)).hasMatch()) {
        bool ok = false;
        const double value = parseFinite(m.captured(1), &ok);
        if (ok)
            storage = value * rhoCp;
    } else {
        return false;
    }

    if (conduction.size() != balancePatches.size() || advection.size() != balancePatches.size() ||
        std::isnan(storage))
        return false;
    sample = HeatBalanceSample();
    sample.time = time;
    bool finite = std::isfinite(storage);
    auto add = [&](double value) {
        finite = finite && std::isfinite(value);
        if (value >= 0.0)
            sample.heatOut += value;
        else
            sample.heatIn += -value;
    };
    for (double value : conduction)
        add(value);
    for (double value : advection)
        add(value);
    add(storage);
    if (!finite || !std::isfinite(sample.heatIn) || !std::isfinite(sample.heatOut)) {
        // Heat flows beyond the range of numbers: no powers to show and no balance to judge.
        sample.heatIn = sample.heatOut = 0.0;
        sample.reason = QStringLiteral(
            "The heat flows of this time are too large to add up; no heat imbalance is available.");
    } else {
        sample.storage = storage;
        const double normaliser = sample.heatIn > 1e-12 ? sample.heatIn : sample.heatOut;
        if (normaliser > 1e-12)
            sample.imbalance = (sample.heatIn - sample.heatOut) / normaliser;
        else
            sample.reason = QStringLiteral(
                "No non-zero thermal throughput is available to normalize the heat imbalance.");
    }
    sampleDone = true;
    return true;
}

void writeHeatBalanceFile(const HeatBalanceMonitor& monitor, const HeatBalanceSample& sample)
{
    // JSON has no NaN or infinity: such a number is written as null. A missing imbalance is
    // one; the reader takes a null time or power for no sample.
    const auto number = [](double value) {
        return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
    };
    QJsonObject o;
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("time"), number(sample.time));
    o.insert(QStringLiteral("heatIn"), number(sample.heatIn));
    o.insert(QStringLiteral("heatOut"), number(sample.heatOut));
    o.insert(QStringLiteral("storage"), number(sample.storage));
    o.insert(QStringLiteral("imbalance"), number(sample.imbalance));
    o.insert(QStringLiteral("reason"), sample.reason);
    vrix::platform::writeFileAtomically(monitor.caseFolder + QStringLiteral("/heatBalance.json"),
                                        QJsonDocument(o).toJson(QJsonDocument::Compact));
}
