#pragma once

#include "setup/model/material.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class QLineEdit;

namespace Ui {
class Material;
}

// The "Domain properties" dialog: picks or defines the material of one item of the Setup
// stage's domain tree (a mesh domain, a two-phase phase, a gas-mixture component or a
// combustion species) and, for mesh domains, whether the domain is fluid or solid. The Setup
// stage pushes the item's context in through the setters before each showing; results leave
// only by the signals. The dialog never writes the case; the only file it writes is the user's
// material library, when a new material is applied.
class Material : public QDialog {
    Q_OBJECT

public:
    explicit Material(QWidget* parent = nullptr);
    ~Material() override;

    // Context pushed in by the Setup stage.
    void setComponentMode(bool on);  // a two-phase phase or a combustion species
    void setSolidAllowed(bool on);   // a conjugate-heat-transfer simulation
    void setSpeciesMode(bool on);    // a combustion species
    void setDomainList(const QStringList& names, const QString& current);
    void setDomainContext(const QString& fluidDomainName, const setupMaterial& fluidMaterial,
                          const QString& solidDomainName, const setupMaterial& solidMaterial);
    void setDomainRoles(const QMap<QString, QString>& roles);
    void setPreferredMaterialName(const QString& state);  // "Gas" or empty
    void setP1Radiation(bool on);
    void loadMaterialToUi(const setupMaterial& material);

    // Domain roles.
    bool currentDomainIsFluid() const;
    void syncRoleRadios();
    void reloadForCurrentDomain();
    void assignCurrentDomainRole(bool toFluid);

    // Rules that keep the form consistent with the item and the case's physics.
    void applyDensityStateRules();
    void updateRadiationReference();
    void applyViscosityModelRules();
    void updateMaterialAvailability();
    void updateSutherlandPanel();
    void updateJanafPanel();
    // Whether the named list entry may be chosen under the current viscosity model and flow.
    bool isMaterialAvailable(const QString& name) const;

    // Red border of an invalid input (property "materialInputError").
    void setInputError(QWidget* input, bool on);
    void clearInputErrors();

    // The material as the form shows it, for the preview; false with the first problem found.
    bool collectPreviewMaterial(setupMaterial& material, QString& message) const;

signals:
    void matData(QList<setupMaterial> materialList);
    void matDataForDomain(QString domainName, QList<setupMaterial> materialList);
    void previewDomainRequested(QString domainName);
    void domainRoleMapChanged(QMap<QString, QString> domainRoles);
    void domainRolesChanged(QString fluidDomainName, QString solidDomainName);

public slots:
    void getMatSet(bool heat, bool fluid, bool incompress);
    void setTurbulentFlow(bool turbulent);
    void updateUnitsUI();
    void on_comboBox_material_currentTextChanged(const QString& text);
    void on_comboBox_domain_currentTextChanged(const QString& text);
    void on_radioButton_fluid_toggled(bool checked);
    void on_radioButton_solid_toggled(bool checked);

private slots:
    void on_pushButton_clicked();
    void on_pushButton_preview_clicked();

private:
    struct ApplyErrors;

    bool gasLike() const { return fluid && (compressible || speciesMode); }
    bool powerLawShown() const;
    QString materialText() const;
    void relabelPropertyInputs();
    void clearMaterialInputs();
    void loadStateAndFormationEnthalpy(const setupMaterial& material);
    void loadRadiationInputs(const setupMaterial& material);
    void loadPropertyModels(const setupMaterial& material);
    void loadThermalAndViscosityInputs(const setupMaterial& material);
    void resetViscosityModelInputs();
    // The text behind an input: the typed constant that a temperature model hides, else the
    // input's own text.
    QString inputText(const QLineEdit* edit) const;
    bool readInput(ApplyErrors& errors, QLineEdit* edit, const QString& label, bool required,
                   bool positive, double (*toSI)(double), double& field);
    double readRadiation(ApplyErrors& errors, QLineEdit* edit, const QString& label);
    void readPowerLaw(ApplyErrors& errors, setupMaterial& record, bool powerLaw);
    void readFormationEnthalpy(ApplyErrors& errors, setupMaterial& record);
    void readRadiationInputs(ApplyErrors& errors, setupMaterial& record);
    bool addToLibrary(const setupMaterial& record);

    double referenceDensity = 0.0;
    bool heat = false;
    bool fluid = true;
    bool incompress = true;
    bool compressible = false;
    bool componentMode = false;
    bool speciesMode = false;
    bool solidAllowed = false;
    bool p1Radiation = false;
    QString currentDomain;
    QString fluidDomainName;
    QString solidDomainName;
    QMap<QString, QString> domainRoles;
    setupMaterial fluidMaterial;
    setupMaterial solidMaterial;
    QString requiredState;
    QJsonObject materialLibrary;
    QMap<QString, QJsonObject> libraryCache;
    std::unique_ptr<Ui::Material> ui;
    QJsonObject radiationReference;
    // The record behind comboBox_Cp's "materialData": the rules read it on every pass, and
    // parsing the JSON again would read the library again for a material without model data.
    setupMaterial modelData;
    bool powerLawSelected = false;
    bool powerLawCustomised = false;
    QString newtonianViscosityText;
    QString minimumViscosityText;
    bool turbulent = false;
};
