/*
 * Builds a form with one patch list and an Apply button, and keeps the list of symmetry records.
 * The list box is handed to the base class, and the apply slot reads the choice back through
 * patchCombo. Setup should call setSymmetry before an apply, since the whole list is sent out each
 * time.
 */
#include "setup/dialogs/symmetrydialog.h"


#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Symmetry::Symmetry(QWidget* parent) : BoundaryDialogFrame(QStringLiteral("Symmetry"), parent)
{
    setObjectName(QStringLiteral("Symmetry"));
    setWindowTitle(tr("Symmetry"));
    resize(300, 117);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("General"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* row = new QHBoxLayout(group);
    row->addWidget(formLabel(group, "label_geometry", tr("Geometry name")));
    auto* combo = formCombo(group, "comboBox_Symmetry", {});
    row->addWidget(combo);
    layout->addWidget(group);
    addApplyRow(layout, this, "pushButton_apply");
    finishForm();
    setPatchCombo(combo);
}

void Symmetry::populateSymmetry(const QString& projectDirPath)
{
    refillPatches(projectDirPath, QStringLiteral("sym"), Refill::Plain);
}

void Symmetry::selectPatch(const QString& patchName)
{
    selectPatchRow(patchName, true);
}

void Symmetry::setSymmetry(const QList<strSymmetry>& symmetryList)
{
    // Replaces the list, dropping records that were not in the given one.
    symmetries = symmetryList;
}

void Symmetry::on_pushButton_apply_clicked()
{
    const QString name = patchCombo->currentText();
    markPatchType(name, QStringLiteral("symmetry"));
    // Applying a patch again adds no second record, but the signals still go out.
    if (!findBoundaryRecord(symmetries, name))
        symmetries.append(strSymmetry{name});
    emit symmetryToSetup(symmetries);
    emit symmetryToSetWin(symmetries);
    emit symmetryToMainWin(kind, name);
    finishApply(QStringLiteral("Symmetry boundary conditons set."));
}
