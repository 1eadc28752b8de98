/*
 * Finds field arrays by name in VTK data sets, turns field names into display text, and computes
 * velocity components, pressures and Mach numbers from the solved fields. A derivation starts in
 * one of the ensure functions, which leaves time statistics alone and hands point data and cell
 * data separately to a helper. The helper checks that its inputs fit together, removes results of
 * an earlier call, fills new arrays and then attaches them. No state is kept here between calls;
 * what must be remembered, such as whether a Mach array was derived, is stored as a marker array
 * in the data set itself.
 */
#include "post/compute/fieldarrays.h"

#include "post/compute/parallelchunks.h"

#include "setup/model/materialmodels.h"

#include <vtkCellData.h>
#include <vtkDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>

namespace {

// A null array or one without a name gives an empty string, which cannot match the non-empty name
// that findFieldArray looks for, so its loops need no null check.
QString arrayName(vtkDataArray* array)
{
    return array && array->GetName() ? QString::fromUtf8(array->GetName()).trimmed() : QString();
}

vtkDataArray* exactArray(vtkFieldData* data, const char* name)
{
    return data ? data->GetArray(name) : nullptr;
}

// An input array of a derived field: by the caller's look-up, or by its exact name.
vtkDataArray* inputArray(vtkFieldData* data, const char* name, FieldArrayLookup lookup)
{
    return lookup ? lookup(data, QString::fromLatin1(name)) : exactArray(data, name);
}

// The values start out uninitialised, so a caller must write all `count` tuples before attaching
// the array.
vtkSmartPointer<vtkDoubleArray> newArray(const char* name, vtkIdType count)
{
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(count);
    return array;
}

// Derived arrays are filled in ranges of this many tuples, shared among the cores.
constexpr std::int64_t kTuplesPerRange = 1 << 16;

// Derived fields are not linear in the solved ones, so they cannot be formed from a statistic. If
// U alternates between +1 and -1, its average has length 0 although the average speed is 1.
bool carriesStatistic(vtkDataSet* data)
{
    return temporalResultMode(data) != 0;
}

double speedSquared(vtkDataArray* u, vtkIdType i)
{
    const double x = u->GetComponent(i, 0), y = u->GetComponent(i, 1), z = u->GetComponent(i, 2);
    return x * x + y * y + z * z;
}

// The three inputs are fetched and checked before anything is removed, so a missing or unsuitable
// "p" leaves the data as it was. Results are recomputed on each call, because they depend on the
// reference pressure, density and solver passed in.
void derivedPressures(vtkFieldData* data, const DerivedFieldInputs& inputs, FieldArrayLookup lookup)
{
    vtkDataArray* p = inputArray(data, "p", lookup);
    if (!p || p->GetNumberOfComponents() != 1 || p->GetNumberOfTuples() == 0)
        return;
    const vtkIdType n = p->GetNumberOfTuples();
    vtkDataArray* u = inputArray(data, "U", lookup);
    // A "U" that does not fit costs only the total pressure; the gauge and absolute pressures are
    // still made.
    if (u && (u->GetNumberOfComponents() < 3 || u->GetNumberOfTuples() != n))
        u = nullptr;
    vtkDataArray* rho = inputArray(data, "rho", lookup);
    if (rho && (rho->GetNumberOfComponents() != 1 || rho->GetNumberOfTuples() != n))
        rho = nullptr;
    // Removing all three first matters when "U" is no longer usable: no new pTotAbs is made then,
    // and the old one would otherwise stay beside fresh values of the other two.
    for (const char* name : {"pGauge", "pAbs", "pTotAbs"})
        data->RemoveArray(name);
    auto gauge = newArray("pGauge", n);
    auto absolute = newArray("pAbs", n);
    vtkSmartPointer<vtkDoubleArray> total = u ? newArray("pTotAbs", n) : nullptr;
    // Without a positive density the factor is 1, so a kinematic pressure keeps its number.
    const double density = inputs.material.density > 0.0 ? inputs.material.density : 1.0;
    const double pRef = inputs.referencePressure;
    const PressureFamily family = pressureFamily(inputs.solverName);
    double* gauges = gauge->GetPointer(0);
    double* absolutes = absolute->GetPointer(0);
    double* totals = total ? total->GetPointer(0) : nullptr;
    // Each tuple writes only to its own index of arrays already at full size, so the ranges need
    // no locking among themselves.
    forEachRange(n, kTuplesPerRange, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            const double value = p->GetComponent(i, 0);
            double g = 0.0, a = 0.0;
            // With density 998 and reference 101325, a kinematic p of 10 gives gauge 10 * 998 =
            // 9980 and absolute 111305. The InterFoam case takes p as a gauge pressure already,
            // and the Absolute case subtracts the reference to get the gauge value.
            switch (family) {
            case PressureFamily::Kinematic:
                g = value * density;
                a = g + pRef;
                break;
            case PressureFamily::InterFoam:
                g = value;
                a = value + pRef;
                break;
            case PressureFamily::Absolute:
                g = value - pRef;
                a = value;
                break;
            }
            gauges[i] = g;
            absolutes[i] = a;
            if (totals) {
                const double r = rho ? rho->GetComponent(i, 0) : 0.0;
                // The local density is used tuple by tuple, with the material's density standing
                // in where it is NaN, infinite or not positive. At density 998 and speed 2 the
                // dynamic part is 0.5 * 998 * 4 = 1996.
                const double local = rho && std::isfinite(r) && r > 0.0 ? r : density;
                totals[i] = a + 0.5 * local * speedSquared(u, i);
            }
        }
    });
    data->AddArray(gauge);
    data->AddArray(absolute);
    if (total)
        data->AddArray(total);
}

void machNumber(vtkDataSet* data, vtkFieldData* attributes, const char* marker,
                const setupMaterial& material, const GasConstants& gas, FieldArrayLookup lookup)
{
    vtkDataArray* u = inputArray(attributes, "U", lookup);
    vtkDataArray* t = inputArray(attributes, "T", lookup);
    if (!u || !t || u->GetNumberOfComponents() < 3 || t->GetNumberOfComponents() != 1)
        return;
    const vtkIdType n = u->GetNumberOfTuples();
    if (n <= 0 || t->GetNumberOfTuples() != n)
        return;
    vtkFieldData* own = data->GetFieldData();
    // A "Mach" without the marker counts as the solver's own and is kept; one with the marker came
    // from an earlier call and is computed again, since the material may have changed.
    if (exactArray(attributes, "Mach") && !(own && own->GetAbstractArray(marker)))
        return;
    attributes->RemoveArray("Mach");
    auto mach = newArray("Mach", n);
    const bool janaf = isJanafThermo(material);
    for (vtkIdType i = 0; i < n; ++i) {
        const double temperature = t->GetComponent(i, 0);
        double cp = gas.specificHeat;
        if (janaf) {
            // The limits are sorted because std::clamp requires the lower one first. Clamping
            // keeps the polynomial within its temperature range; a NaN passes through the clamp
            // unchanged and is replaced by Tlow on the next line.
            const double bounded =
                std::clamp(temperature, std::min(material.Tlow, material.Thigh),
                           std::max(material.Tlow, material.Thigh));
            cp = janafCp(material, std::isfinite(bounded) ? bounded : material.Tlow);
        }
        // The ratio follows the local cp, so it varies with temperature for a JANAF material.
        // Where cp does not exceed R the quotient would be negative or infinite, and the
        // material's fallback ratio is used.
        const double gamma = cp > gas.gasConstant ? cp / (cp - gas.gasConstant) : gas.gamma;
        const double sound = std::isfinite(temperature) && temperature > 1e-6
                                 ? std::sqrt(gamma * gas.gasConstant * temperature)
                                 : 0.0;
        // A tuple with no usable temperature has sound speed 0 and gets Mach 0 instead of a
        // division by zero. For the default gas at 300 K the sound speed is sqrt(1.399 * 287.04 *
        // 300), about 347, so a speed of 34.7 gives Mach 0.1.
        mach->SetValue(i, sound > 1e-12 ? std::sqrt(speedSquared(u, i)) / sound : 0.0);
    }
    attributes->AddArray(mach);
    // The presence of this array is what the check above looks for on the next call; its value is
    // not read here. Point and cell data use different markers because both are stored in the same
    // field data.
    vtkNew<vtkIntArray> flag;
    flag->SetName(marker);
    flag->InsertNextValue(1);
    own->RemoveArray(marker);
    own->AddArray(flag);
}

}  // namespace

vtkDataArray* findFieldArray(vtkFieldData* data, const QString& name)
{
    const QString wanted = name.trimmed();
    if (!data || wanted.isEmpty())
        return nullptr;
    if (vtkDataArray* exact = data->GetArray(wanted.toUtf8().constData()))
        return exact;
    const int count = data->GetNumberOfArrays();
    // This pass runs to the end before suffixes are tried, so for "U" an array "u" wins over an
    // "air.U" that stands before it.
    for (int i = 0; i < count; ++i)
        if (arrayName(data->GetArray(i)).compare(wanted, Qt::CaseInsensitive) == 0)
            return data->GetArray(i);
    const QString lower = wanted.toLower();
    for (int i = 0; i < count; ++i) {
        const QString candidate = arrayName(data->GetArray(i)).toLower();
        // The size test guarantees a character before the suffix, and that character must be a
        // separator: "thermo:rho" matches "rho", "myrho" does not.
        if (candidate.size() > lower.size() && candidate.endsWith(lower) &&
            QStringLiteral("/:._").contains(candidate.at(candidate.size() - lower.size() - 1)))
            return data->GetArray(i);
    }
    return nullptr;
}

QString baseFieldName(const QString& field)
{
    const int colon = field.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? field : field.mid(colon + 1);
}

// The base name is matched with case, so a prefixed "proudmanAcousticPower:P_A" gets the same text
// as "P_A". A field without a match is returned with its prefix.
QString fieldDisplayName(const QString& field, bool withUnit)
{
    const QString base = baseFieldName(field);
    if (base == QLatin1String("QCriterion"))
        return withUnit ? QStringLiteral("Vortices (Q-criterion, 1/s²)")
                        : QStringLiteral("Vortices (Q-criterion)");
    if (base == QLatin1String("yPlus"))
        return QStringLiteral("Wall y⁺");
    if (base == QLatin1String("alpha.phase1"))
        return QStringLiteral("Phase 1 volume fraction");
    if (base == QLatin1String("alpha.phase2"))
        return QStringLiteral("Phase 2 volume fraction");
    if (base == QLatin1String("P_A"))
        return withUnit ? QStringLiteral("Acoustic Power Density (W/m³)")
                        : QStringLiteral("Acoustic Power Density");
    if (base == QLatin1String("L_P"))
        return withUnit ? QStringLiteral("Acoustic Power Density Level (dB)")
                        : QStringLiteral("Acoustic Power Density Level");
    return field;
}

bool finiteRange(vtkDataArray* array, int component, double range[2])
{
    range[0] = range[1] = 0.0;
    if (!array || array->GetNumberOfTuples() == 0)
        return false;
    double found[2];
    array->GetFiniteRange(found, component);
    // Written as a negated comparison so that NaN bounds fail as well as the reversed bounds of an
    // array without finite values. The caller's range then keeps the zeros set above.
    if (!(found[0] <= found[1]) || !std::isfinite(found[0]) || !std::isfinite(found[1]))
        return false;
    range[0] = found[0];
    range[1] = found[1];
    return true;
}

int temporalResultMode(vtkDataSet* data)
{
    if (!data)
        return 0;
    vtkDataArray* mode = data->GetPointData()->GetArray(temporalResultMarker);
    // Cell data is consulted only when the point marker is missing or empty.
    if (!mode || mode->GetNumberOfTuples() == 0)
        mode = data->GetCellData()->GetArray(temporalResultMarker);
    if (!mode || mode->GetNumberOfComponents() != 1 || mode->GetNumberOfTuples() == 0)
        return 0;
    return static_cast<int>(mode->GetComponent(0, 0));
}

// "U" is found by the tolerant look-up, so a qualified or lower-case velocity also serves. A tuple
// (3, 4, 0) gives Umag 5. This function does not test for time statistics;
// ensureVelocityComponentArrays does so before calling it.
void addVelocityComponentArrays(vtkFieldData* data, long long count)
{
    if (!data || count <= 0)
        return;
    vtkDataArray* u = findFieldArray(data, QStringLiteral("U"));
    // A "U" shorter than the data set is left alone rather than read past its end.
    if (!u || u->GetNumberOfComponents() < 3 || u->GetNumberOfTuples() < count)
        return;
    for (const char* name : {"Ux", "Uy", "Uz", "Umag"})
        data->RemoveArray(name);
    auto ux = newArray("Ux", count), uy = newArray("Uy", count), uz = newArray("Uz", count);
    auto magnitude = newArray("Umag", count);
    double* xs = ux->GetPointer(0);
    double* ys = uy->GetPointer(0);
    double* zs = uz->GetPointer(0);
    double* magnitudes = magnitude->GetPointer(0);
    forEachRange(count, kTuplesPerRange, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            const double x = u->GetComponent(i, 0), y = u->GetComponent(i, 1),
                         z = u->GetComponent(i, 2);
            xs[i] = x;
            ys[i] = y;
            zs[i] = z;
            magnitudes[i] = std::sqrt(x * x + y * y + z * z);
        }
    });
    data->AddArray(ux);
    data->AddArray(uy);
    data->AddArray(uz);
    data->AddArray(magnitude);
}

void ensureVelocityComponentArrays(vtkDataSet* data, bool pointData, bool cellData)
{
    if (!data || carriesStatistic(data))
        return;
    if (pointData)
        addVelocityComponentArrays(data->GetPointData(), data->GetNumberOfPoints());
    if (cellData)
        addVelocityComponentArrays(data->GetCellData(), data->GetNumberOfCells());
}

// The name is compared in lower case, and the Boussinesq exception must be taken out of the wider
// "buoyant" prefix: "buoyantSimpleFoam" is Absolute, "buoyantBoussinesqSimpleFoam" is Kinematic. A
// name that matches no rule is Kinematic too.
PressureFamily pressureFamily(const QString& solverName)
{
    const QString name = solverName.trimmed().toLower();
    if (name == QLatin1String("interfoam"))
        return PressureFamily::InterFoam;
    // The Boussinesq solvers' p is kinematic, as an incompressible solver's.
    const bool boussinesq = name.startsWith(QLatin1String("buoyantboussinesq"));
    if (name.startsWith(QLatin1String("rho")) || name.startsWith(QLatin1String("sonic")) ||
        (name.startsWith(QLatin1String("buoyant")) && !boussinesq) ||
        name.contains(QLatin1String("chtmultiregion")))
        return PressureFamily::Absolute;
    return PressureFamily::Kinematic;
}

// Values that are not positive fall back to defaults. With both defaults and no JANAF data, R =
// 8314.46 / 28.966 = 287.04 and gamma = 1006.43 / (1006.43 - 287.04) = 1.399.
GasConstants gasConstants(const setupMaterial& material)
{
    GasConstants gas;
    gas.specificHeat = material.specificHeat > 0.0 ? material.specificHeat : 1006.43;
    const double molarMass = material.molecularWeight > 0.0 ? material.molecularWeight : 28.966;
    gas.gasConstant =
        (isJanafThermo(material) ? 8314.47006650545 : 8314.46261815324) / molarMass;
    // The inner bound keeps the divisor positive when cp is close to or below R, and the outer one
    // keeps the ratio above 1.
    gas.gamma = std::max(gas.specificHeat / std::max(gas.specificHeat - gas.gasConstant, 1e-6),
                         1.01);
    return gas;
}

void ensureDerivedPressureFields(vtkDataSet* data, const DerivedFieldInputs& inputs,
                                 bool pointData, bool cellData, FieldArrayLookup lookup)
{
    if (!data || carriesStatistic(data))
        return;
    if (pointData)
        derivedPressures(data->GetPointData(), inputs, lookup);
    if (cellData)
        derivedPressures(data->GetCellData(), inputs, lookup);
}

// The gas constants depend on the material alone, so one set serves both passes. Each pass has its
// own marker, so a solver's "Mach" on the cells is kept even when the one on the points is
// derived.
void ensureDerivedMachField(vtkDataSet* data, const setupMaterial& material, bool pointData,
                            bool cellData, FieldArrayLookup lookup)
{
    if (!data || carriesStatistic(data))
        return;
    const GasConstants gas = gasConstants(material);
    if (pointData)
        machNumber(data, data->GetPointData(), derivedPointMachMarker, material, gas, lookup);
    if (cellData)
        machNumber(data, data->GetCellData(), derivedCellMachMarker, material, gas, lookup);
}
