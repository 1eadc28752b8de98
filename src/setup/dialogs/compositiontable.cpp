/*
 * Edits a gas composition as a preset choice, a table of species and a total line. The cell texts
 * are the only store of the values: fill writes them and fractions reads them back. A preset
 * chosen by the user runs through applyPreset into fill, while an edited cell turns the preset to
 * custom and renews the total. Signals are blocked during the editor's own writes, so that these
 * two paths do not set each other off. setMechanism has to come before fill, which takes its rows
 * and the presets to compare from the mechanism.
 */
#include "setup/dialogs/compositiontable.h"

#include "base/numbertext.h"
#include "platform/prompt.h"
#include "setup/dialogs/casewidedialogs.h"

#include "setup/model/gasmixture.h"
#include "setup/model/material.h"

#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Mass fractions are typed into a plain line edit: what is typed reaches the cell as typed (a
// range validator would drop a minus sign or keep the editor open on 1.5 without a word), and
// the table tells at once what it cannot take.
class MassFractionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~MassFractionDelegate() override = default;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override
    {
        // commitOpenEditor recognises an open editor by its QLineEdit type, so another kind of
        // widget here would be passed over.
        return new QLineEdit(parent);
    }
};

QTableWidgetItem* fractionItem(double value)
{
    auto* item = new QTableWidgetItem(exactNumberText(value));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

bool sameSpeciesFractions(const setupMassFractions& shown, const setupMassFractions& preset)
{
    // With equal sizes, finding each shown key in the preset proves the key sets equal. A species
    // listed with 0 on one side only therefore breaks the match.
    if (shown.size() != preset.size() || preset.isEmpty())
        return false;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const auto match = preset.constFind(it.key());
        // NaN needs its own test: its difference is never greater than 1e-9, so it would otherwise
        // pass as equal.
        if (match == preset.cend() || !std::isfinite(it.value()) ||
            std::abs(it.value() - match.value()) > 1e-9)
            return false;
    }
    return true;
}

SpeciesTable::SpeciesTable(QGroupBox* group, const Names& names, std::function<bool()> active)
    : QObject(group), active_(std::move(active))
{
    auto* layout = new QVBoxLayout(group);
    auto* presetRow = new QHBoxLayout;
    auto* label = new QLabel(tr("Preset:"), group);
    label->setObjectName(QLatin1String(names.presetLabel));
    preset_ = new QComboBox(group);
    preset_->setObjectName(QLatin1String(names.preset));
    preset_->addItems({tr("Custom"), tr("Air"), tr("Fuel")});
    // Row 1 is Air, in line with the 0.233 O2 and 0.767 N2 put into the table below.
    preset_->setCurrentIndex(1);
    presetRow->addWidget(label);
    presetRow->addWidget(preset_);
    layout->addLayout(presetRow);

    table_ = new QTableWidget(5, 2, group);
    table_->setObjectName(QLatin1String(names.table));
    table_->setHorizontalHeaderLabels({tr("Species"), tr("Mass fraction")});
    const QStringList design{QStringLiteral("CH4"), QStringLiteral("O2"), QStringLiteral("CO2"),
                             QStringLiteral("H2O"), QStringLiteral("N2")};
    const double designValues[] = {0.0, 0.233, 0.0, 0.0, 0.767};
    for (int row = 0; row < design.size(); ++row) {
        // These first rows carry no key in Qt::UserRole, where fractions looks for it; the rows
        // that fill puts in their place do.
        table_->setItem(row, 0, new QTableWidgetItem(design[row]));
        table_->setItem(row, 1, fractionItem(designValues[row]));
    }
    layout->addWidget(table_);
    total_ = new QLabel(tr("Total: 1.00"), group);
    total_->setObjectName(QLatin1String(names.total));
    layout->addWidget(total_);

    // The item data names the presets independently of the translated text, so the code compares
    // "air" in any language.
    for (const auto& [text, data] : {std::pair{tr("Air"), "air"}, std::pair{tr("Fuel"), "fuel"},
                                     std::pair{tr("Custom"), "custom"}}) {
        int row = preset_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (row < 0) {
            preset_->addItem(text);
            row = preset_->count() - 1;
        }
        preset_->setItemData(row, QString::fromLatin1(data));
    }
    // A view does not own its delegate; the table as parent deletes it.
    table_->setItemDelegateForColumn(1, new MassFractionDelegate(table_));
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setMinimumHeight(190);
    // Connected last, so that building the editor runs neither handler.
    connect(preset_, &QComboBox::currentIndexChanged, this, [this] { applyPreset(); });
    connect(table_, &QTableWidget::cellChanged, this, &SpeciesTable::cellChanged);
}

void SpeciesTable::setMechanism(const QString& mechanism)
{
    // The table keeps its old rows until the next fill, but updateTotal judges them by the new
    // species at once.
    mechanism_ = mechanism;
    species_ = mechanismSpecies(mechanism);
}

void SpeciesTable::fill(const setupMassFractions& fractions, bool storedCustom)
{
    // Keys unknown to the mechanism get rows of their own at the end, so they stay visible and
    // updateTotal can mark them.
    QStringList rows = species_;
    for (auto it = fractions.cbegin(); it != fractions.cend(); ++it)
        if (!rows.contains(it.key()))
            rows << it.key();
    // Without these blocks each setItem would run cellChanged and turn the preset to custom, and
    // setCurrentIndex would come back here through applyPreset.
    const QSignalBlocker tableBlock(table_);
    const QSignalBlocker presetBlock(preset_);
    table_->clearContents();
    table_->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        auto* name = new QTableWidgetItem(rows[row]);
        name->setData(Qt::UserRole, rows[row]);
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        table_->setItem(row, 0, name);
        table_->setItem(row, 1, fractionItem(fractions.value(rows[row], 0.0)));
    }
    QString choice = QStringLiteral("custom");
    if (!storedCustom) {
        for (const char* candidate : {"air", "fuel"}) {
            const QString p = QString::fromLatin1(candidate);
            // Compares the map as given, not the rows, where missing species were filled in with
            // 0.
            if (sameSpeciesFractions(fractions, presetComposition(p, mechanism_)))
                choice = p;
        }
    }
    const int row = preset_->findData(choice, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row >= 0)
        preset_->setCurrentIndex(row);
    updateTotal();
}

setupMassFractions SpeciesTable::fractions() const
{
    setupMassFractions map;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QTableWidgetItem* name = table_->item(row, 0);
        if (!name)
            continue;
        const QTableWidgetItem* value = table_->item(row, 1);
        bool ok = false;
        // Read in the C locale, with a decimal point whatever the system's language. Bad text
        // becomes NaN rather than 0, so it cannot pass for an absent species.
        const double number = value ? QLocale::c().toDouble(value->text().trimmed(), &ok) : 0.0;
        map.insert(name->data(Qt::UserRole).toString(),
                   ok ? number : std::numeric_limits<double>::quiet_NaN());
    }
    return map;
}

QString SpeciesTable::preset() const
{
    return preset_->currentData().toString();
}

QStringList SpeciesTable::updateTotal()
{
    // Colours and tool tips are item data too: setting them would emit cellChanged and lead back
    // into this method.
    const QSignalBlocker blocker(table_);
    const setupMassFractions map = fractions();
    const QStringList messages = speciesFractionErrors(map, species_);
    // One NaN makes the whole sum NaN, which the total line shows as "invalid".
    double sum = 0.0;
    for (const double v : map)
        sum += v;
    const QString joined = messages.join(QLatin1Char('\n'));
    for (int row = 0; row < table_->rowCount(); ++row) {
        QTableWidgetItem* name = table_->item(row, 0);
        QTableWidgetItem* value = table_->item(row, 1);
        if (!name || !value)
            continue;
        const QString key = name->data(Qt::UserRole).toString();
        const double v = map.value(key, 0.0);
        // Each cell is judged alone: two known species at 0.6 both stay unmarked, although the
        // total reads 1.2. The finite test matters because the text "inf" reads as a number.
        if (std::isfinite(v) && v >= 0.0 && v <= 1.0 && species_.contains(key)) {
            // An empty variant removes the marking and gives the cell its normal background back.
            value->setData(Qt::BackgroundRole, QVariant());
            value->setToolTip(tr("Species mass fraction between 0 and 1."));
        } else {
            value->setBackground(QBrush(QColor(255, 220, 220), Qt::SolidPattern));
            value->setToolTip(joined);
        }
    }
    total_->setText(tr("Total: %1%2")
                        .arg(std::isfinite(sum) ? QString::number(sum, 'g', 12) : tr("invalid"),
                             messages.isEmpty() ? QString() : tr(" (invalid)")));
    total_->setStyleSheet(messages.isEmpty() ? QStringLiteral("color: #257a3e;")
                                             : QStringLiteral("color: #b00020;"));
    total_->setToolTip(joined);
    return messages;
}

void SpeciesTable::commitOpenEditor(bool massFractionColumnOnly)
{
    // The open editor is found through the keyboard focus, so this must run while the editor still
    // has it.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor || !table_->isAncestorOf(editor))
        return;
    if (massFractionColumnOnly && table_->currentColumn() != 1)
        return;
    QTableWidgetItem* item = table_->currentItem();
    // Unchanged text stops here, so merely opening a cell does not turn a preset to custom.
    if (!item || item->text() == editor->text())
        return;
    {
        // The caller checks the whole table next and tells what it refuses.
        const QSignalBlocker blocker(table_);
        item->setText(editor->text());
    }
    // Does by hand what the blocked cellChanged would have done, except for the warning.
    showCustomPreset();
    updateTotal();
}

void SpeciesTable::showCustomPreset()
{
    const QSignalBlocker blocker(preset_);
    const int row = preset_->findData(QStringLiteral("custom"));
    if (row >= 0)
        preset_->setCurrentIndex(row);
}

void SpeciesTable::refuseTypedFraction(int row)
{
    const QTableWidgetItem* name = table_->item(row, 0);
    const QTableWidgetItem* value = table_->item(row, 1);
    if (!name || !value)
        return;
    bool ok = false;
    const double number = QLocale::c().toDouble(value->text().trimmed(), &ok);
    if (ok && std::isfinite(number) && number >= 0.0 && number <= 1.0)
        return;
    // The name is copied for the delayed call, since the row may hold another species by then.
    const QString species = name->data(Qt::UserRole).toString();
    // Told once the editor has closed, so that the box does not take its focus mid-commit.
    QTimer::singleShot(0, this, [this, species] {
        vrix::Prompt::warning(table_->window(), tr("Species mass fraction"),
                              casewide::typedNumberRefusal(tr("mass fraction of %1").arg(species),
                                                           NumberRange::real(0.0, 1.0)));
    });
}

void SpeciesTable::applyPreset()
{
    if (!active_())
        return;
    const QString data = preset();
    // Choosing custom leaves the table as it stands, as the start for the user's own values.
    if (data == QLatin1String("custom"))
        return;
    // A composition that is empty for this mechanism matches no preset, so fill shows zeros and
    // the choice goes to custom.
    fill(presetComposition(data, mechanism_), false);
}

void SpeciesTable::cellChanged(int row, int column)
{
    if (!active_() || column != 1)
        return;
    showCustomPreset();
    updateTotal();
    // The warning is only queued here, so the cell is already marked when the box appears.
    refuseTypedFraction(row);
}
