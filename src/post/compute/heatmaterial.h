#pragma once

#include <QList>
#include <QString>

#include <array>

// The thermal model of one region of a solved case, read back from its constant files, from
// which the heat reports take the conductivity.

struct HeatSpecies {
    QString name;  // also its mass-fraction field; "mixture" for a pure mixture
    double Cp = 0.0;
    double R = 0.0;
    double mu = 0.0;
    double Pr = 0.0;
    double As = 0.0;
    double Ts = 0.0;
    double Tlow = 0.0;
    double Tcommon = 0.0;
    double Thigh = 0.0;
    std::array<double, 7> lowCpCoeffs{};
    std::array<double, 7> highCpCoeffs{};
};

struct HeatMaterial {
    double conductivity = 0.0;       // models without species
    double diffusivityFactor = 0.0;  // multiplies αt in the models without species
    bool turbulent = false;
    bool sutherland = false;
    bool janaf = false;
    bool speciesFromFields = false;
    QList<HeatSpecies> species;

    // Molecular plus turbulent conductivity at T with the species mass fractions and αt; false
    // when it cannot be computed (temperature outside a JANAF range where the species is
    // present, non-finite input, cp not above R).
    bool effectiveConductivity(double T, const QList<double>& fractions, double alphat,
                               double* conductivity) const;
};

// Reads the region's model from its constant folder; false when no usable model is written.
// `boussinesq` reads the incompressible buoyant model of transportProperties.
bool readHeatMaterial(const QString& constantDir, bool boussinesq, HeatMaterial* material);

// Dictionary readers over comment-free text.
QString dictionaryBlock(const QString& text, const QString& name);
double readScalarEntry(const QString& text, const QString& key);
QString readWordEntry(const QString& text, const QString& key);
bool readCoefficientList(const QString& text, const QString& key, std::array<double, 7>* values);
QString readIncludedDictionary(const QString& constantDir, const QString& text,
                               const QString& key);
