// The domain choice and the fluid or solid role of each mesh domain.
#include "setup/dialogs/materialdialog.h"

#include "ui_materialdialog.h"

#include <QSignalBlocker>

// Fills the combo and picks a row in three passes: exact name, then a name containing the wanted
// one, then the first row. With names "fluid-10" and "fluid-1" and "fluid-1" wanted, the exact
// pass picks row 1, where the looser pass alone would have stopped at row 0.
void Material::setDomainList(const QStringList& names, const QString& current)
{
    currentDomain = current.trimmed();
    QComboBox* combo = ui->comboBox_domain;
    {
        // Without the blocker, clear() and addItems() would run the domain slot, which overwrites
        // currentDomain with a passing row and reloads the form.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(names);
        int index = -1;
        for (int i = 0; i < names.size() && index < 0; ++i)
            if (names.at(i).compare(currentDomain, Qt::CaseInsensitive) == 0)
                index = i;
        for (int i = 0; i < names.size() && index < 0 && !currentDomain.isEmpty(); ++i)
            if (names.at(i).contains(currentDomain, Qt::CaseInsensitive))
                index = i;
        // An empty list leaves the index at -1, so nothing is selected.
        if (index < 0 && !names.isEmpty())
            index = 0;
        combo->setCurrentIndex(index);
    }
    syncRoleRadios();
}

void Material::setDomainContext(const QString& fluidName, const setupMaterial& fluidRecord,
                                const QString& solidName, const setupMaterial& solidRecord)
{
    fluidDomainName = fluidName.trimmed();
    fluidMaterial = fluidRecord;
    solidDomainName = solidName.trimmed();
    solidMaterial = solidRecord;
    syncRoleRadios();
}

// Replaces the whole map with trimmed names and just two role words, which later exact comparisons
// rely on. Any role other than "solid", even an empty one, becomes fluid. Names that differ only
// in outer spaces merge and the later key wins: " a" as solid and "a" as fluid end as fluid.
void Material::setDomainRoles(const QMap<QString, QString>& roles)
{
    domainRoles.clear();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty())
            continue;
        const bool solid = it.value().trimmed().toLower() == QLatin1String("solid");
        domainRoles.insert(name, solid ? QStringLiteral("solid") : QStringLiteral("fluid"));
    }
    syncRoleRadios();
}

// An explicit role in the map wins. A domain without one is fluid if it matches fluidDomainName,
// or if no fluid domain is named at all. The map lookup is case-sensitive, the name comparison is
// not.
bool Material::currentDomainIsFluid() const
{
    const QString role = domainRoles.value(currentDomain).trimmed().toLower();
    if (role == QLatin1String("fluid"))
        return true;
    if (role == QLatin1String("solid"))
        return false;
    return fluidDomainName.isEmpty() ||
           currentDomain.compare(fluidDomainName, Qt::CaseInsensitive) == 0;
}

void Material::syncRoleRadios()
{
    const bool isFluid = currentDomainIsFluid();
    {
        // Blocked because a toggled signal would be taken for a user's choice and lead through
        // assignCurrentDomainRole back to this method.
        const QSignalBlocker blocker(ui->radioButton_fluid);
        if (isFluid)
            ui->radioButton_fluid->setChecked(true);
    }
    const QSignalBlocker blocker(ui->radioButton_solid);
    if (!isFluid)
        ui->radioButton_solid->setChecked(true);
}

void Material::reloadForCurrentDomain()
{
    getMatSet(heat, currentDomainIsFluid(), incompress);
}

void Material::on_comboBox_domain_currentTextChanged(const QString& text)
{
    // Must be set before the calls below, since both the radios and the reload derive the role
    // from currentDomain.
    currentDomain = text.trimmed();
    emit previewDomainRequested(currentDomain);
    syncRoleRadios();
    reloadForCurrentDomain();
}

void Material::on_radioButton_fluid_toggled(bool checked)
{
    // Switching a pair of radios toggles both buttons; acting only on the one turned on assigns
    // the role once.
    if (checked)
        assignCurrentDomainRole(true);
}

void Material::on_radioButton_solid_toggled(bool checked)
{
    if (checked)
        assignCurrentDomainRole(false);
}

namespace {
// The first domain of that role in the map's order, or empty.
QString firstWithRole(const QMap<QString, QString>& roles, const QString& role)
{
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        if (it.value() == role)
            return it.key();
    return {};
}
}  // namespace

// Keeps the role map and the two domain names in step. Take a and c as fluid, b as solid, with a
// the named fluid domain: making a solid names it the solid domain, clears the fluid name, and the
// refill below then names c. With no other fluid domain the name stays empty.
void Material::assignCurrentDomainRole(bool toFluid)
{
    const QString domain = currentDomain.trimmed();
    if (domain.isEmpty())
        return;
    if (toFluid) {
        domainRoles.insert(domain, QStringLiteral("fluid"));
        fluidDomainName = domain;
        if (solidDomainName.compare(domain, Qt::CaseInsensitive) == 0)
            solidDomainName.clear();
    } else {
        domainRoles.insert(domain, QStringLiteral("solid"));
        solidDomainName = domain;
        if (fluidDomainName.compare(domain, Qt::CaseInsensitive) == 0)
            fluidDomainName.clear();
    }
    if (fluidDomainName.trimmed().isEmpty())
        fluidDomainName = firstWithRole(domainRoles, QStringLiteral("fluid"));
    if (solidDomainName.trimmed().isEmpty())
        solidDomainName = firstWithRole(domainRoles, QStringLiteral("solid"));
    syncRoleRadios();
    // Listeners are told only after the map and both names have settled, so they never receive a
    // half-changed assignment.
    emit domainRoleMapChanged(domainRoles);
    emit domainRolesChanged(fluidDomainName, solidDomainName);
    reloadForCurrentDomain();
    emit previewDomainRequested(currentDomain);
}
