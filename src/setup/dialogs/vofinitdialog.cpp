/*
 * Edits how two phases initially fill a single fluid domain. loadConfiguration picks the target
 * domain and shows its condition; preview and applyAndClose both read the form through
 * readConditionFromUi, but only the latter stores the result. Conditions hold metres, while the
 * text fields may hold feet. shownUnitSystem records which unit the text is in, so it must change
 * only when the fields are rewritten.
 */
#include "setup/dialogs/vofinitdialog.h"

#include "ui_vofinitdialog.h"

#include "base/logger.h"
#include "base/numbertext.h"
#include "base/units.h"
#include "setup/dialogs/casewidedialogs.h"
#include "setup/model/recordchecks.h"
#include "widgets/appearance.h"

#include <cmath>

namespace {

// Metres in a foot: a typed 10 ft becomes 3.048 m.
constexpr double kFoot = 0.3048;

}  // namespace

VofInitDialog::VofInitDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::vofInit), shownUnitSystem(unitSystem())
{
    ui->setupUi(this);
    Appearance::applyDisabledControlsStyle(this);
    setWindowTitle(tr("Initial phase distribution"));
    ui->radioButton_3->setChecked(true);
    ui->pushButton_2->setDefault(true);

    connect(ui->comboBox_distribution, &QComboBox::currentIndexChanged, this, [this] {
        updateDistributionControls();
        emit previewCleared();
    });
    connect(ui->comboBox_phase1, &QComboBox::currentIndexChanged, this,
            [this](int i) { selectOtherPhase(i, ui->comboBox_phase2); });
    connect(ui->comboBox_phase2, &QComboBox::currentIndexChanged, this,
            [this](int i) { selectOtherPhase(i, ui->comboBox_phase1); });
    // Connects all line edits found in the form, so a field added there also clears the preview
    // when edited.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textChanged, this, &VofInitDialog::previewCleared);
    for (QRadioButton* axis : {ui->radioButton, ui->radioButton_2, ui->radioButton_3})
        connect(axis, &QRadioButton::toggled, this, &VofInitDialog::previewCleared);
    // Sent on accept and on reject alike, so a preview does not outlive the dialog session.
    connect(this, &QDialog::finished, this, &VofInitDialog::previewCleared);
    connect(ui->pushButton, &QPushButton::clicked, this, &VofInitDialog::preview);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &VofInitDialog::applyAndClose);

    updateDistributionControls();
}

VofInitDialog::~VofInitDialog()
{
    delete ui;
}

// The two lists always name different phases.
void VofInitDialog::selectOtherPhase(int index, QComboBox* other)
{
    // Maps 0 to 1 and 1 to 0. The blocker keeps the other list from answering with its own change;
    // an index of -1, from an empty list, changes nothing.
    if (index == 0 || index == 1) {
        const QSignalBlocker block(other);
        other->setCurrentIndex(1 - index);
    }
    emit previewCleared();
}

void VofInitDialog::updateDistributionControls()
{
    // 0 is uniform, 1 fills below a level and 2 fills a box. The same numbers are stored in the
    // condition's distribution, so the order of the list entries must not change.
    const int d = ui->comboBox_distribution->currentIndex();
    ui->groupBox_2->setEnabled(d == 1);
    ui->groupBox_3->setEnabled(d == 2);
    ui->comboBox_phase1->setEnabled(d != 0);
    ui->label_background->setEnabled(d != 0);
    ui->comboBox_phase2->setToolTip(
        d == 0 ? tr("Uniform patches the entire target domain with this phase.")
               : tr("Patch the selected region with this phase; use the background phase "
                    "elsewhere."));
    ui->groupBox_2->setTitle(tr("Fill below level, %1").arg(footOrMetreLabel()));
    ui->groupBox_3->setTitle(tr("Box coordinates, %1").arg(footOrMetreLabel()));
    ui->lineEdit->setToolTip(
        tr("Fill cells with the selected coordinate below this value. Coordinates are global."));
}

void VofInitDialog::loadConfiguration(const QString& phase1, const QString& phase2,
                                      const QStringList& fluidDomains,
                                      const setupVofInitialConditions& given)
{
    // Clearing and refilling would run selectOtherPhase on half-built lists. The blockers last to
    // the end of the method, so loadConditionToUi has to set both lists itself.
    const QSignalBlocker block1(ui->comboBox_phase1);
    const QSignalBlocker block2(ui->comboBox_phase2);
    for (QComboBox* list : {ui->comboBox_phase1, ui->comboBox_phase2}) {
        list->clear();
        // The item data 1 and 2 are the phase numbers that readConditionFromUi stores as the
        // background phase.
        list->addItem(tr("Phase 1: %1").arg(phase1), 1);
        list->addItem(tr("Phase 2: %1").arg(phase2), 2);
    }
    conditions.clear();
    // With no domain or several the target stays empty, which disables both buttons. Otherwise
    // only the target's condition is kept, or a default one if none was given.
    targetDomain = fluidDomains.size() == 1 ? fluidDomains.first() : QString();
    if (!targetDomain.isEmpty())
        conditions.insert(targetDomain, given.value(targetDomain, setupVofInitialCondition()));
    ui->pushButton->setEnabled(!targetDomain.isEmpty());
    ui->pushButton_2->setEnabled(!targetDomain.isEmpty());
    loadConditionToUi();
}

void VofInitDialog::loadConditionToUi()
{
    const setupVofInitialCondition c = conditions.value(targetDomain, setupVofInitialCondition());
    shownUnitSystem = unitSystem();
    // Background phase 1 selects rows 0 and 1, background phase 2 rows 1 and 0, so the second list
    // always shows the fill phase.
    ui->comboBox_phase1->setCurrentIndex(c.background_phase - 1);
    ui->comboBox_phase2->setCurrentIndex(2 - c.background_phase);
    ui->comboBox_distribution->setCurrentIndex(c.distribution);
    (c.axis == 0 ? ui->radioButton : c.axis == 1 ? ui->radioButton_2 : ui->radioButton_3)
        ->setChecked(true);
    const auto show = [](QLineEdit* field, double metres) {
        // The velocity converters serve for lengths, as metres to feet has the same factor as m/s
        // to ft/s.
        casewide::showNumber(field, metres, velocityToDisplay, velocityFromDisplay);
    };
    show(ui->lineEdit, c.level);
    // The field numbers of the maxima are out of sequence (6, 5, 7). readConditionFromUi must use
    // the same order, or the bounds of two axes would swap.
    QLineEdit* mins[3] = {ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_4};
    QLineEdit* maxs[3] = {ui->lineEdit_6, ui->lineEdit_5, ui->lineEdit_7};
    for (int i = 0; i < 3; ++i) {
        show(mins[i], c.box_min[i]);
        show(maxs[i], c.box_max[i]);
    }
    // Needed even though the list's signal calls it, because an unchanged distribution index sends
    // no signal.
    updateDistributionControls();
}

bool VofInitDialog::readCoordinate(QLineEdit* field, double* value)
{
    // A coordinate shown from the stored condition and left alone reads back as it was stored.
    const std::optional<double> shown = casewide::shownNumber(field);
    double v = shown.value_or(0.0);
    const bool read = shown || casewide::readNumber(field->text(), &v);
    // Only newly typed text is scaled, since a shown value is already in metres. The test uses the
    // unit the field was written in, not the current one.
    if (read && !shown && shownUnitSystem == 1)
        v *= kFoot;
    if (read && isCaseNumber(v)) {
        *value = v;
        return true;
    }
    casewide::warn(this, tr("Initial phase distribution"),
                   tr("Enter a finite coordinate in the highlighted field."));
    casewide::focusAndSelect(field);
    return false;
}

// On failure the caller's condition is left untouched and, for a bad coordinate, the user has
// already been warned. Only the fields of the chosen distribution are checked.
bool VofInitDialog::readConditionFromUi(setupVofInitialCondition* condition)
{
    if (targetDomain.isEmpty())
        return false;
    // Fields that the chosen distribution does not use keep their stored values.
    setupVofInitialCondition c = conditions.value(targetDomain, setupVofInitialCondition());
    c.background_phase = ui->comboBox_phase1->currentData().toInt();
    c.distribution = ui->comboBox_distribution->currentIndex();
    c.axis = ui->radioButton->isChecked() ? 0 : ui->radioButton_2->isChecked() ? 1 : 2;
    if (c.distribution == 1 && !readCoordinate(ui->lineEdit, &c.level))
        return false;
    if (c.distribution == 2) {
        QLineEdit* mins[3] = {ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_4};
        QLineEdit* maxs[3] = {ui->lineEdit_6, ui->lineEdit_5, ui->lineEdit_7};
        for (int i = 0; i < 3; ++i) {
            if (!readCoordinate(mins[i], &c.box_min[i]) || !readCoordinate(maxs[i], &c.box_max[i]))
                return false;
            // Equal bounds are refused as well. Testing axis by axis puts the focus on the first
            // pair that is wrong.
            if (!(c.box_min[i] < c.box_max[i])) {
                casewide::warn(this, tr("Initial phase distribution"),
                               tr("Each box minimum must be smaller than its maximum."));
                casewide::focusAndSelect(maxs[i]);
                return false;
            }
        }
    }
    *condition = c;
    return true;
}

void VofInitDialog::preview()
{
    setupVofInitialCondition c;
    // The condition is sent out without being stored, so closing afterwards leaves the
    // configuration as it was.
    if (readConditionFromUi(&c))
        emit previewRequested(targetDomain, c);
}

void VofInitDialog::applyAndClose()
{
    setupVofInitialCondition c;
    if (!readConditionFromUi(&c))
        return;
    // Stored before the signal so that receivers get the new condition. accept comes last and,
    // through finished, also clears the preview.
    conditions.insert(targetDomain, c);
    emit configurationApplied(conditions);
    Logger::instance().log(0, QString(),
                           tr("Initial phase distribution of '%1' applied.").arg(targetDomain));
    accept();
}

void VofInitDialog::updateUnitsUI()
{
    if (unitSystem() != shownUnitSystem) {
        for (QLineEdit* field : findChildren<QLineEdit*>()) {
            // Untouched fields are rewritten from their stored metres, so repeated unit switches
            // add no rounding error.
            if (const std::optional<double> shown = casewide::shownNumber(field)) {
                casewide::showNumber(field, *shown, velocityToDisplay, velocityFromDisplay);
                continue;
            }
            double v = 0.0;
            // Unfinished or unreadable text stays as typed.
            if (!casewide::readNumber(field->text(), &v) || !std::isfinite(v))
                continue;
            // Typed text goes through metres: 10 typed in feet becomes 3.048 when metres are now
            // current.
            if (shownUnitSystem == 1)
                v *= kFoot;
            field->setText(exactNumberText(velocityToDisplay(v)));
            // Shows the leading digits when the number is longer than the field.
            field->setCursorPosition(0);
        }
        // Set after the loop, which still needs the old unit to interpret typed text.
        shownUnitSystem = unitSystem();
    }
    // Runs even if the unit is unchanged; it rewrites the group titles that carry the unit.
    updateDistributionControls();
}
