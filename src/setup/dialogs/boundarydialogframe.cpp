#include "setup/dialogs/boundarydialogframe.h"

#include "base/logger.h"
#include "base/units.h"
#include "setup/model/boundaryrewriters.h"
#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "setup/model/recordchecks.h"
#include "widgets/appearance.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>

QString meshBoundaryFile(const QString& projectDir)
{
    return projectDir + QStringLiteral("/Mesh/constant/polyMesh/boundary");
}

bool boundaryHasMasterSlavePair(const QString& boundaryPath, const QString& name)
{
    if (name.isEmpty())
        return false;
    return dictionaryHasBlock(boundaryPath, name + QStringLiteral("_master")) &&
           dictionaryHasBlock(boundaryPath, name + QStringLiteral("_slave"));
}

std::optional<double> readNumber(const QString& text)
{
    double value = 0.0;
    if (!casewide::readNumber(text, &value))
        return std::nullopt;
    return value;
}

std::optional<double> positiveTemperature(const QLineEdit* field)
{
    const std::optional<double> kelvin = casewide::fieldNumber(field, temperatureFromDisplay);
    if (!kelvin || !isCaseNumber(*kelvin) || *kelvin <= 0.0)
        return std::nullopt;
    return kelvin;
}

QLabel* formLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit* formLineEdit(QWidget* parent, const char* name, const QString& text,
                        const QString& toolTip)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAlignment(Qt::AlignCenter);
    edit->setClearButtonEnabled(true);
    if (!toolTip.isEmpty())
        edit->setToolTip(toolTip);
    return edit;
}

QGroupBox* formGroup(QWidget* parent, const char* name, const QString& title)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

QComboBox* formCombo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    return combo;
}

void setRangeValidator(QLineEdit* edit, double bottom, double top)
{
    auto* validator = new QDoubleValidator(bottom, top, 6, edit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    edit->setValidator(validator);
}

void setScientificValidator(QLineEdit* edit)
{
    auto* validator = new QDoubleValidator(edit);
    validator->setNotation(QDoubleValidator::ScientificNotation);
    validator->setLocale(QLocale::c());
    edit->setValidator(validator);
}

void addFormRow(QGridLayout* grid, int row, QWidget* label, QWidget* input)
{
    grid->addWidget(label, row, 0);
    grid->addWidget(input, row, 1);
}

QPushButton* addApplyRow(QBoxLayout* layout, QWidget* parent, const char* name)
{
    auto* row = new QHBoxLayout;
    auto* button = new QPushButton(QObject::tr("Apply"), parent);
    button->setObjectName(QLatin1String(name));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(button);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    return button;
}

BoundaryDialogFrame::BoundaryDialogFrame(const QString& kindText, QWidget* parent)
    : QDialog(parent), kind(kindText)
{
}

void BoundaryDialogFrame::finishForm()
{
    QMetaObject::connectSlotsByName(this);
    Appearance::styleDialog(this);
}

void BoundaryDialogFrame::setPatchCombo(QComboBox* combo)
{
    patchCombo = combo;
    patchComboMinimumWidth = combo->minimumWidth();
    connect(combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { emit previewPatchRequested(kind, text.trimmed()); });
}

void BoundaryDialogFrame::fitPopupToPatches()
{
    // The list drops down as wide as its longest name: a chooser narrower than the list's rows
    // (a dialog sized to its contents) would otherwise show short names elided, as "b…k".
    QAbstractItemView* list = patchCombo->view();
    int width = patchCombo->count() > 0 ? list->sizeHintForColumn(0) : 0;
    if (patchCombo->count() > patchCombo->maxVisibleItems())
        width += list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(width);

    // The chooser itself is at least as wide as its longest name. Under the dialogs' style sheet
    // its size hint does not follow its rows, so a dialog sized to its contents (as the Setup
    // stage opens them) would cut every name to its first letters.
    int widest = 0;
    for (int i = 0; i < patchCombo->count(); ++i)
        widest = std::max(widest, patchCombo->fontMetrics().horizontalAdvance(patchCombo->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(patchCombo);
    option.rect = QRect(0, 0, 1000, std::max(patchCombo->height(), 1));
    const QRect field = patchCombo->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, patchCombo);
    // The frame and arrow beside the text field, and the text's own margins in it.
    const int besideText = option.rect.width() - field.width() + 4;
    patchCombo->setMinimumWidth(
        std::max(patchComboMinimumWidth, widest > 0 ? widest + besideText : 0));
}

QStringList BoundaryDialogFrame::listedPatches() const
{
    QStringList rows;
    rows.reserve(patchCombo->count());
    for (int i = 0; i < patchCombo->count(); ++i)
        rows.append(patchCombo->itemText(i));
    return rows;
}

void BoundaryDialogFrame::announcePatchEntry(const QString& text)
{
    showPatch(text);
    emit previewPatchRequested(kind, text.trimmed());
}

void BoundaryDialogFrame::refillPatches(const QString& projectDirPath, const QString& key,
                                        Refill mode)
{
    const bool keep = mode == Refill::KeepChoice;
    const QString previous = patchCombo->currentText();
    const bool hadEntry = patchCombo->currentIndex() >= 0;
    projectDir = projectDirPath;
    // Keyed names stand at the top in reverse file order, as if each were put on top in turn.
    const QStringList names = readBoundaryPatchNames(meshBoundaryFile(projectDir));
    QStringList keyed;
    QStringList others;
    for (const QString& name : names)
        (name.contains(key, Qt::CaseInsensitive) ? keyed : others).append(name);
    std::reverse(keyed.begin(), keyed.end());
    const QStringList rows = keyed + others;
    {
        // The chooser is refilled at every click on the boundary tree; on a mesh with many
        // patches, rebuilding an unchanged list item by item (each insertion moving the current
        // entry and telling the form) costs far more than comparing it.
        const QSignalBlocker quiet(patchCombo);
        if (listedPatches() != rows) {
            patchCombo->clear();
            patchCombo->addItems(rows);
            fitPopupToPatches();
        }
        int row = -1;
        if (!rows.isEmpty()) {
            row = keep ? patchCombo->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive)
                       : -1;
            row = std::max(row, 0);
        }
        patchCombo->setCurrentIndex(row);
    }
    if (keep) {
        const QString chosen = currentPatch();
        showPatch(chosen);
        if (!chosen.isEmpty())
            emit previewPatchRequested(kind, chosen);
        return;
    }
    // A plain refill tells the form and the view about each entry the chooser passes through:
    // emptied, the first name of the file, then the top row.
    if (hadEntry)
        announcePatchEntry(QString());
    if (!names.isEmpty()) {
        announcePatchEntry(names.first());
        if (rows.first() != names.first())
            announcePatchEntry(rows.first());
    }
}

void BoundaryDialogFrame::selectPatchRow(const QString& patchName, bool trimName)
{
    const QString name = trimName ? patchName.trimmed() : patchName;
    const int row = patchCombo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row < 0)
        return;
    {
        const QSignalBlocker blocker(patchCombo);
        patchCombo->setCurrentIndex(row);
    }
    const QString text = patchCombo->itemText(row).trimmed();
    showPatch(text);
    emit previewPatchRequested(kind, text);
}

void BoundaryDialogFrame::showPatch(const QString&)
{
}

void BoundaryDialogFrame::chooseFirstPatch(const QString& firstRecordName)
{
    if (!currentPatch().isEmpty())
        return;
    const QString candidate = firstRecordName.isNull() ? patchCombo->itemText(0) : firstRecordName;
    const int row = patchCombo->findText(candidate, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (candidate.isEmpty() || row < 0)
        return;
    const QSignalBlocker blocker(patchCombo);
    patchCombo->setCurrentIndex(row);
}

QString BoundaryDialogFrame::currentPatch() const
{
    return patchCombo->currentText().trimmed();
}

void BoundaryDialogFrame::markPatchType(const QString& patchName, const QString& type) const
{
    if (!patchName.isEmpty())
        setBoundaryPatchType(meshBoundaryFile(projectDir), patchName, type);
}

void BoundaryDialogFrame::finishApply(const QString& logLine)
{
    Logger::instance().log(0, QString(), logLine);
    accept();
}

bool BoundaryDialogFrame::readTypedField(QLineEdit* field, const QString& quantity,
                                         double (*toSI)(double), double& value,
                                         const NumberRange& range)
{
    return casewide::readTypedNumber(this, field, quantity, toSI, &value, range);
}
