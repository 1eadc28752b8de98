#pragma once

#include <QDialog>
#include <QList>
#include <QString>

namespace Ui {
class IsoDialog;
}

// One scalar field the isosurface dialog offers: its result name, its range in SI units and
// the text of its list entry (empty for the field's usual display name).
struct IsoFieldInfo {
    QString name;
    double minimum = 0.0;
    double maximum = 0.0;
    QString label;
};

// The unit an iso value of a field is typed in, and the conversion of an SI value to it (null
// when the value is shown as it is). Both follow the current unit system.
struct IsoFieldUnit {
    QString unit;
    double (*toDisplay)(double) = nullptr;
};
IsoFieldUnit isoFieldUnit(const QString& fieldName);

// The shortest text (4 to 17 significant digits) of `value` that reads back within
// [low, high], and strictly inside when the value itself is; else 17 digits.
QString isoValueText(double value, double low, double high);

// The small floating dialog that chooses a scalar field, an iso value in display units and an
// opacity, and asks the result view to draw or remove the isosurface. It keeps the user away
// from values that give no surface, and leads to positive Q for vortices.
class IsoDialog : public QDialog {
    Q_OBJECT
public:
    explicit IsoDialog(QWidget* parent = nullptr);
    ~IsoDialog() override;

    // Replaces the offered fields; the chosen field and a typed value that still fits survive.
    void setFields(const QList<IsoFieldInfo>& fields);
    const QList<IsoFieldInfo>& fields() const { return isoFields; }

signals:
    void applyRequested(const QString& field, double valueSI, double opacity);
    void clearRequested();

public slots:
    void updateFieldInfo();
    void updateApplyEnabled();

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    const IsoFieldInfo* selectedField() const;
    // The value field read in the C locale and taken back to SI with the current map.
    bool typedValueSI(double& value) const;

    Ui::IsoDialog* ui;
    QList<IsoFieldInfo> isoFields;
    // display = displayScale × SI + displayOffset for the selected field.
    double displayScale = 1.0;
    double displayOffset = 0.0;
};
