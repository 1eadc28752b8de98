// The Preview button: the material as the form shows it, plotted against temperature.
#include "setup/dialogs/materialdialog.h"

#include "ui_materialdialog.h"

#include "base/units.h"
#include "platform/prompt.h"
#include "setup/dialogs/materialdialog_text.h"
#include "setup/dialogs/propertypreviewdialog.h"
#include "setup/model/materialmodels.h"

#include <cmath>

using namespace materialdialog;

// Builds the record the preview plots and returns true exactly when message is still empty at the
// end. The message must therefore come in empty: text already in it would make the call fail and
// keep take from reporting its own problem.
bool Material::collectPreviewMaterial(setupMaterial& material, QString& message) const
{
    // Starts from the whole record kept on the combo, so properties the form does not override
    // keep their library values. This has to come first, because it replaces everything in
    // material.
    material = setupMaterialFromJson(ui->comboBox_Cp->property("materialData").toJsonObject(),
                                     materialLibrary);
    material.name = materialText().trimmed();
    // Any index other than 1, including -1 for no selection, gives the Newtonian model.
    material.viscosityModel = ui->comboBox->currentIndex() == 1 ? QStringLiteral("powerLaw")
                                                                : QStringLiteral("Newtonian");
    material.transportModel = ui->comboBox_viscosity->currentData().toString();
    material.thermoModel = ui->comboBox_Cp->currentData().toString();
    material.state = ui->comboBox_state->currentData().toString();
    material.As = ui->comboBox_viscosity->property("As").toDouble();
    material.Ts = ui->comboBox_viscosity->property("Ts").toDouble();

    // A typed value replaces the record's when it reads as a finite, positive number; a
    // required one that does not is the message, unless an earlier problem already is.
    const auto take = [&message](const QString& text, double (*toSI)(double), bool required,
                                 const QString& field, double& value) {
        const std::optional<double> typed = parseNumber(text);
        const double si = typed ? toSI(*typed) : 0.0;
        // The check follows the conversion, so a value that overflows in SI units is refused too.
        // A "0" typed for a required density fails si > 0, leaves the record's density in place
        // and sets the message; in an optional field it just leaves the record's value.
        if (typed && std::isfinite(si) && si > 0.0)
            value = si;
        else if (required && message.isEmpty())
            message = tr("Enter a finite, positive %1 before opening the preview.").arg(field);
    };
    const auto same = [](double v) { return v; };
    const bool sutherland = isSutherlandTransport(material);
    const bool janaf = isJanafThermo(material);
    const QComboBox* transport = ui->comboBox_viscosity;

    // A gas takes its density from referenceDensity, not from the field. The separate isfinite
    // test is needed because NaN <= 0.0 is false.
    if (gasLike()) {
        material.density = referenceDensity;
        if (!std::isfinite(referenceDensity) || referenceDensity <= 0.0)
            message = tr("The material reference density is invalid.");
    } else {
        take(ui->lineEdit_density->text(), densityFromDisplay, true, tr("density"),
             material.density);
    }
    // Under Sutherland the constant text comes from the combo's property and is optional.
    // Power-law fluids and solids skip this value. The area converter fits a kinematic viscosity
    // because the unit of time is the same on both sides.
    if (fluid && !isPowerLawViscosity(material))
        take(sutherland ? transport->property("constantViscosityText").toString()
                        : ui->lineEdit_viscosity->text(),
             areaFromDisplay, !sutherland, tr("viscosity"), material.viscosity);
    take(janaf ? ui->comboBox_Cp->property("constantCpText").toString()
               : ui->lineEdit_specific_heat->text(),
         specificHeatFromDisplay, !janaf, tr("specific heat"), material.specificHeat);
    take(sutherland ? transport->property("constantConductivityText").toString()
                    : ui->lineEdit_conductivity->text(),
         conductivityFromDisplay, !sutherland, tr("thermal conductivity"),
         material.thermalConductivity);
    take(ui->lineEdit_mol_weight->text(), same, gasLike(), tr("molecular weight"),
         material.molecularWeight);

    // The model checks run only once the single fields are good. Their errors share one message, a
    // line each, and two empty lists join to an empty string, which means success.
    if (message.isEmpty())
        message = (viscosityTemperatureModelErrors(material) + cpModelErrors(material))
                      .join(QStringLiteral("\n"));
    return message.isEmpty();
}

void Material::on_pushButton_preview_clicked()
{
    if (!ui->pushButton_preview->isEnabled())
        return;
    // At most one preview is open per dialog, found by object name among the direct children. An
    // open one is brought forward and the form is not read again.
    if (auto* open = findChild<PropertyPreviewDialog*>(QStringLiteral("materialPropertiesPreview"),
                                                       Qt::FindDirectChildrenOnly)) {
        open->raise();
        open->activateWindow();
        return;
    }
    setupMaterial material;
    QString message;
    if (!collectPreviewMaterial(material, message)) {
        vrix::Prompt::warning(this, tr("Properties preview"), message);
        return;
    }
    // show() does not block, so the Material dialog stays usable beside the preview.
    auto* preview = new PropertyPreviewDialog(material, fluid, gasLike(),
                                              property("previewPressurePa").toDouble(), this);
    preview->show();
}
