#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Setup;

// The thermal coupling between the regions of a conjugate heat-transfer case, shared by the
// solid-region fields and the fluid regions' T and h, and the solid regions' T, h and p.

// The contact resistance of the first interface record that names the patch (its own name or
// either half, letter case ignored) and has a "Resistance" contact above 0. Fans never do.
std::optional<double> couplingResistance(const Setup& setup, const QString& patch);

// The coupled patches of a region: the ones its split mesh names "<region>_to_...", or before the
// split the one it will have towards `neighbour`; trimmed, each once.
QStringList coupledPatchesOf(const QString& caseDir, const QString& region,
                             const QString& neighbour);

// The entry of a wall coupled to the neighbouring region; `value` is the text after "value".
// With `radiation` the radiative flux of the fluid's side (its field qr) crosses the wall with
// the conducted heat: the fluid's side reads its own qr, the solid's side the fluid's.
QString coupledWallEntry(const QString& patch, bool fluidSide, std::optional<double> resistance,
                         const QString& value, bool radiation);

// Patch names written into one field file, compared trimmed and without regard to letter case.
class WrittenNames {
public:
    void add(const QString& name);
    bool contains(const QString& name) const;

private:
    QSet<QString> names_;
};

// A region's patch name to its type, from the split mesh that regionBoundaryPatchNames reads.
// A patch of a constraint type (symmetry, symmetryPlane, empty, wedge, cyclic, cyclicAMI)
// accepts only a field entry of that type.
QString regionConstraintType(const QString& caseDir, const QString& region, const QString& patch);
// The same from a region's patch types read once.
QString constraintTypeOf(const QMap<QString, QString>& patchTypes, const QString& patch);

// The fields T, h and p of one solid region in 0/<region>.
void writeChtSolidT(const Setup& setup, const QString& region);
void writeChtSolidH(const Setup& setup, const QString& region);
void writeChtSolidP(const Setup& setup, const QString& region);
