// The Setup stage's domains, zones and materials: the readers, the role refresh, the default
// materials and the domain tree with its clicks and answers.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "base/logger.h"
#include "platform/locations.h"
#include "project/meshzone.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/vofdialog.h"
#include "setup/dialogs/vofinitdialog.h"
#include "setup/dialogs/zonedialog.h"
#include "setup/model/setup.h"
#include "setup/stage/domainzones.h"
#include "setup/stage/materialdefaults.h"
#include "setup/writers/zonecells.h"
#include "ui_MainWindow.h"
#include "widgets/appearance.h"

#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <cmath>

namespace {

// What an item stands for is kept under this role, apart from its text, which may be "none" or
// carry a "Phase 1:" prefix.
constexpr int keyRole = Qt::UserRole;

QTreeWidgetItem* treeItem(const QString& text, const QString& key)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, keyRole, key);
    return item;
}

QString shownName(const setupMaterial& material)
{
    return material.name.isEmpty() ? QStringLiteral("none") : material.name;
}

// Keys come back in lower case, whatever was stored. Comparisons therefore use lower-case
// literals, and a species name taken from a key has to be put in upper case again.
QString keyOf(const QTreeWidgetItem* item)
{
    return item->data(0, keyRole).toString().trimmed().toLower();
}

}  // namespace

QStringList MainWindow::meshDomainNames() const
{
    // The leading colons pick the free function, which the member of the same name would otherwise
    // hide.
    return ::meshDomainNames(projectDir);
}

QStringList MainWindow::meshPorousZoneNames() const
{
    return meshZoneNames(projectDir).porous;
}

QStringList MainWindow::meshRotatingZoneNames() const
{
    return meshZoneNames(projectDir).rotating;
}

// Gives one notice for each porous or rotating zone that is also among the empty cell zones,
// porous ones first. Names are trimmed for the lookup and for the text.
QStringList MainWindow::emptyZoneNotices() const
{
    const QSet<QString> empty = emptyCellZoneNames(projectDir);
    const MeshZoneNames zones = meshZoneNames(projectDir);
    QStringList notices;
    for (const QString& name : zones.porous)
        if (empty.contains(name.trimmed()))
            notices << emptyZoneNotice(true, name.trimmed());
    for (const QString& name : zones.rotating)
        if (empty.contains(name.trimmed()))
            notices << emptyZoneNotice(false, name.trimmed());
    return notices;
}

// Drops the rotating settings of zones that are no longer in the mesh, then passes what is left to
// the view and the zone dialog. Without a model there is nothing to adjust.
void MainWindow::synchronizeRotatingZoneAssignments(const QStringList& validZones)
{
    if (!setupModel)
        return;
    // QMap returns its keys sorted, so comparing the two lists tells whether a zone was dropped,
    // regardless of the order in which the zones were added.
    const QStringList before = setupModel->rotatingRpm.keys();
    setupModel->retainRotatingZones(validZones);
    // The arrow may belong to a zone that was just dropped.
    if (setupView && setupModel->rotatingRpm.keys() != before)
        setupView->clearRotatingArrow(true);
    if (zoneDialog) {
        zoneDialog->setRotatingAxes(setupModel->rotatingAxes);
        zoneDialog->setRotatingSpeeds(setupModel->rotatingRpm);
    }
}

void MainWindow::loadMaterialDatabase()
{
    // A library file that cannot be read leaves its materials out and the start goes on.
    QStringList unread;
    // The reader collects a reason for each file it could not read, and each one gets its own log
    // entry below.
    libraryFluidMaterials = ::libraryFluidMaterials(loadMaterialLibrary(&unread));
    for (const QString& reason : unread)
        Logger::instance().log(
            2, QStringLiteral("ERR030"),
            tr("Material library not read: %1 Its materials are not listed.").arg(reason));
}

setupMaterial MainWindow::fallbackGasMaterialExcept(const QString& excludedName,
                                                    const QString& preferredName) const
{
    return ::fallbackGasMaterialExcept(libraryFluidMaterials, excludedName, preferredName);
}

void MainWindow::ensureDistinctMixtureMaterials(bool keepFirstMaterial)
{
    ::ensureDistinctMixtureMaterials(mixtureGas1Material, mixtureGas2Material,
                                     libraryFluidMaterials, keepFirstMaterial);
}

// Rebuilds the domain tree from the case's present state. The order matters: the roles are settled
// first, then missing materials get their defaults, and only then are the items made, as their
// texts and keys come from both. Items start collapsed and enabled by simple rules, so the callers
// follow up with setSolidMaterial and expandAll.
void MainWindow::populateMaterialTree()
{
    const MeshZoneNames zones = meshZoneNames(projectDir);
    // Done first, so that settings of zones that have left the mesh are gone before the tree is
    // built.
    synchronizeRotatingZoneAssignments(zones.rotating);
    // The present roles and names go in and the settled ones replace them, so a user's choice
    // lasts for as long as its domain is still in the list.
    const DomainRoleState state = refreshDomainRoles(meshDomainNames(), simulationType, domainRoles,
                                                     fluidDomainName, solidDomainName);
    domainRoles = state.roles;
    fluidDomainName = state.fluidDomain;
    solidDomainName = state.solidDomain;
    if (setupModel)
        setupModel->setDomainRoles(domainRoles);

    // Filled by position, so the order here has to follow the order of the fields in
    // CaseMaterials.
    CaseMaterials materials{fluidMaterial,  solidMaterial,       phase1Material,
                            phase2Material, mixtureGas1Material, mixtureGas2Material};
    // The library the Materials dialog lists: the compiled-in presets with the data folder's and
    // the user's files over them.
    fillDefaultMaterials(materials, loadMaterialLibrary(), int(state.domains.size()),
                         vofEnabled, gasMixture, libraryFluidMaterials);
    // The filled defaults are taken back one by one; fluidMaterial is not among them and keeps its
    // value.
    solidMaterial = materials.solid;
    phase1Material = materials.phase1;
    phase2Material = materials.phase2;
    mixtureGas1Material = materials.gas1;
    mixtureGas2Material = materials.gas2;

    QTreeWidget* tree = ui->treeWidget_domain;
    // Deletes all items, so a pointer to an item from before this call must not be used after it,
    // and the current item is lost.
    tree->clear();
    for (const QString& name : state.domains) {
        // A domain without a role counts as fluid.
        const bool solid = domainRoles.value(name).trimmed().toLower() == QLatin1String("solid");
        QTreeWidgetItem* domain =
            treeItem(name, solid ? QStringLiteral("solid") : QStringLiteral("fluid"));
        tree->addTopLevelItem(domain);
        // The solid's material item uses the material name as its key. It needs no fixed key,
        // because the click handler turns to the parent domain to learn what was clicked.
        if (solid) {
            domain->addChild(treeItem(shownName(solidMaterial), solidMaterial.name));
            // A solid stays visible in other simulation types but cannot be clicked there; the
            // material item is disabled along with its domain.
            const bool disabled = simulationType != 2;
            domain->setDisabled(disabled);
            domain->child(0)->setDisabled(disabled);
        } else if (vofEnabled) {
            // For a fluid domain the first case that applies decides its children: two phases,
            // then combustion species, then a gas mixture, and otherwise the single fluid. The
            // fixed keys given here are what applyMaterialAnswer later uses to find the material
            // to replace.
            domain->addChild(treeItem(QStringLiteral("Phase 1: %1").arg(shownName(phase1Material)),
                                      QStringLiteral("fluid_phase_1")));
            domain->addChild(treeItem(QStringLiteral("Phase 2: %1").arg(shownName(phase2Material)),
                                      QStringLiteral("fluid_phase_2")));
        } else if (combustionModel == 1) {
            // Filled only while empty, so materials the user has given to species survive a
            // rebuild.
            if (speciesMaterials.isEmpty())
                speciesMaterials = defaultSpeciesMaterials();
            // The prefix marks the item as a species and the rest is its name: a species CH4 gets
            // the key "combustion_species:CH4".
            for (const QString& species : mechanismSpecies(reactionMechanism))
                domain->addChild(
                    treeItem(species, QStringLiteral("combustion_species:") + species));
        } else if (gasMixture) {
            domain->addChild(
                treeItem(shownName(mixtureGas1Material), QStringLiteral("fluid_component_1")));
            domain->addChild(
                treeItem(shownName(mixtureGas2Material), QStringLiteral("fluid_component_2")));
        } else {
            domain->addChild(treeItem(shownName(fluidMaterial), fluidMaterial.name));
        }
    }
    // The groups point at the lists in zones, which lives until the end of this function.
    const std::pair<const QStringList*, const char*> groups[] = {{&zones.porous, "Porous"},
                                                                 {&zones.rotating, "Rotating"}};
    for (const auto& [names, title] : groups) {
        // A mesh without such zones shows no empty group.
        if (names->isEmpty())
            continue;
        // "Porous" gives the group key "porous_group" and the key "porous" for the zones below it.
        const QString kind = QString::fromLatin1(title).toLower();
        QTreeWidgetItem* group =
            treeItem(QString::fromLatin1(title), kind + QStringLiteral("_group"));
        tree->addTopLevelItem(group);
        for (const QString& zone : *names)
            group->addChild(treeItem(zone, kind));
    }
    // Comes after the last item is added, so that all of them are coloured.
    Appearance::domainTreeColors(tree);
    // The defaults above may have changed the two mixture gases, which the inlet settings name.
    updateInletMixtureConfig();
}

// Stricter than the tree's own rule, which looks at the simulation type alone: type 2 with a
// single domain is enabled there and disabled here. It therefore has to run after
// populateMaterialTree, which makes new items each time.
void MainWindow::setSolidMaterial()
{
    const bool enabled = simulationType == 2 && meshDomainNames().size() > 1;
    QTreeWidget* tree = ui->treeWidget_domain;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->data(0, keyRole).toString() != QLatin1String("solid"))
            continue;
        item->setDisabled(!enabled);
        for (int c = 0; c < item->childCount(); ++c)
            item->child(c)->setDisabled(!enabled);
    }
    // Colours are set again after the enabled state of the items has changed.
    Appearance::domainTreeColors(tree);
}

// Puts the dialog 24 pixels right of and 120 below the window's top left corner, but never at a
// negative position: a window at left -500 gives 0, not -476.
void MainWindow::placeSetupDialog(QWidget* dialog)
{
    const QRect frame = geometry();
    dialog->move(std::max(frame.left() + 24, 0), std::max(frame.top() + 120, 0));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Works out what was clicked, then opens one of three dialogs: the zone dialog for a group, the
// phase dialog for a fluid domain of a two-phase case, or the material dialog. Disabled items are
// ignored.
void MainWindow::on_treeWidget_domain_itemClicked(QTreeWidgetItem* item, int)
{
    if (vofInitDialog && vofInitDialog->isVisible())
        vofInitDialog->reject();
    manageTabs(QStringLiteral("setup"));
    if (!item || item->isDisabled())
        return;
    // Two things are tracked from here on: the key that decides which dialog opens, and the item
    // that carries it. For a material below a domain both move up to the domain, while the clicked
    // item itself is kept for later, when its own key tells which material is meant.
    QString clickedKey = keyOf(item);
    QTreeWidgetItem* effective = item;
    if (QTreeWidgetItem* parent = item->parent()) {
        if (parent->isDisabled())
            return;
        const QString parentKey = keyOf(parent);
        // Clicking "Phase 1: Water" below a fluid domain gives the key "fluid" and the domain as
        // the effective item. An item without a key of its own also falls back to its parent.
        if (parentKey == QLatin1String("fluid") || parentKey == QLatin1String("solid") ||
            clickedKey.isEmpty()) {
            effective = parent;
            clickedKey = parentKey;
        }
        // The domain becomes the current item in place of its material, with the signals held back
        // so that this does not set off anything else.
        if (clickedKey == QLatin1String("fluid") || clickedKey == QLatin1String("solid")) {
            const QSignalBlocker quiet(ui->treeWidget_domain);
            ui->treeWidget_domain->setCurrentItem(effective);
        }
    }
    const QStringList acted{QStringLiteral("fluid"), QStringLiteral("solid"),
                            QStringLiteral("porous_group"), QStringLiteral("rotating_group")};
    // Ends clicks whose key has no action, and those whose effective item is disabled.
    if (!acted.contains(clickedKey) || effective->isDisabled())
        return;
    const QString itemText = item->text(0).trimmed();
    if (clickedKey == QLatin1String("porous_group")) {
        if (!zoneDialog)
            return;
        // Kind 0 is porous; the rotating branch below uses 1. The dialog is shared by both, so the
        // kind is set before the names and values that belong to it.
        zoneDialog->setZoneKind(0);
        highlightZoneNamed(itemText);
        zoneDialog->setZoneNames(meshPorousZoneNames(), itemText);
        zoneDialog->setPorousLossCoefficients(porousCoefficients);
        zoneDialog->setPorousLengths(porousLengths);
        zoneDialog->setPorousResistances(porousResistances);
        zoneDialog->adjustSize();
        placeSetupDialog(zoneDialog);
        return;
    }
    if (clickedKey == QLatin1String("rotating_group")) {
        if (!zoneDialog)
            return;
        // Starts from the stored axes, and each zone that can be read from the mesh replaces its
        // entry. A zone that cannot be read keeps the stored axis, and without a model the map
        // begins empty.
        QMap<QString, QString> axes =
            setupModel ? setupModel->rotatingAxes : QMap<QString, QString>();
        const QStringList rotating = meshRotatingZoneNames();
        for (const QString& name : rotating)
            if (const std::optional<mshZone> zone = readMeshZone(projectDir, name))
                axes.insert(name.trimmed(), zoneAxisText(*zone));
        highlightZoneNamed(itemText);
        zoneDialog->setZoneKind(1);
        zoneDialog->setZoneNames(rotating, itemText);
        zoneDialog->setRotatingAxes(axes);
        zoneDialog->setRotatingSpeeds(setupModel ? setupModel->rotatingRpm
                                                 : QMap<QString, double>());
        zoneDialog->adjustSize();
        placeSetupDialog(zoneDialog);
        return;
    }
    // A solid takes a material in a conjugate case only.
    if (simulationType != 2 && clickedKey == QLatin1String("solid"))
        return;
    const QString domainName = effective->text(0).trimmed();
    // Taken from the effective item, so a click on a material highlights the domain it belongs to.
    highlightClickedDomain(domainName, clickedKey == QLatin1String("fluid"));
    // A fluid domain of a two-phase case opens the phase properties; every other domain and
    // material item opens the Material dialog.
    if (vofEnabled && clickedKey == QLatin1String("fluid") && !item->parent()) {
        // The phase and material dialogs take turns: opening one hides the other, here and again
        // further down.
        if (materialDialog)
            materialDialog->hide();
        // Built on first use, and connected only then, so later clicks do not add a second
        // connection.
        if (!vofDialog) {
            vofDialog = new VofDialog(this);
            connect(vofDialog, &VofDialog::surfaceTensionApplied, this,
                    &MainWindow::applySurfaceTension);
        }
        vofDialog->setPhases(phase1Material.name, phase2Material.name, surfaceTension);
        vofDialog->setModal(false);
        vofDialog->setWindowModality(Qt::NonModal);
        placeSetupDialog(vofDialog);
        return;
    }
    if (vofDialog)
        vofDialog->hide();
    ensureMaterialDialog();
    // Read from the clicked item and not from the effective one, whose key says only "fluid" or
    // "solid".
    const QString ownKey = keyOf(item);
    const QString speciesPrefix = QStringLiteral("combustion_species:");
    // The bare prefix without a name after it does not count as a species.
    const bool species = ownKey.startsWith(speciesPrefix) && ownKey.size() > speciesPrefix.size();
    const bool phase1 = vofEnabled && ownKey == QLatin1String("fluid_phase_1");
    const bool phase2 = vofEnabled && ownKey == QLatin1String("fluid_phase_2");
    const bool gas1 = ownKey == QLatin1String("fluid_component_1");
    const bool gas2 = ownKey == QLatin1String("fluid_component_2");
    const bool component = phase1 || phase2 || species;
    // The key came back in lower case while the species map uses upper-case names:
    // "combustion_species:ch4" gives "CH4".
    const QString speciesName = species ? ownKey.mid(speciesPrefix.size()).toUpper() : QString();
    // The material shown on the fluid side. For a solid or a plain fluid it is the case's fluid,
    // and the solid's material is passed on separately below.
    const setupMaterial material = species  ? speciesMaterials.value(speciesName)
                                   : phase1 ? phase1Material
                                   : phase2 ? phase2Material
                                   : gas1   ? mixtureGas1Material
                                   : gas2   ? mixtureGas2Material
                                            : fluidMaterial;
    // Component mode covers phases and species but not the two mixture gases, which are edited
    // like an ordinary fluid.
    materialDialog->setComponentMode(component);
    materialDialog->setSolidAllowed(simulationType == 2);
    materialDialog->setSpeciesMode(species);
    // A phase or species belongs to the clicked domain, so only that one is offered; otherwise the
    // user can switch between all domains.
    materialDialog->setDomainList(component ? QStringList{domainName} : meshDomainNames(),
                                  domainName);
    materialDialog->setDomainContext(fluidDomainName, material, solidDomainName, solidMaterial);
    materialDialog->setDomainRoles(domainRoles);
    // Set on each click, since the dialog is reused: a plain fluid passes an empty name in place
    // of an earlier "Gas".
    materialDialog->setPreferredMaterialName(gas1 || gas2 || species ? QStringLiteral("Gas")
                                                                     : QString());
    if (setupModel)
        materialDialog->setProperty("previewPressurePa", setupModel->environment.pRefAbs);
    // Phases and species pass true for the last argument even in a compressible case.
    materialDialog->getMatSet(heatTransfer, clickedKey == QLatin1String("fluid"),
                              component || incompressibleFlow);
    materialDialog->setP1Radiation(heatTransfer && radiationModel == 2);
    materialDialog->setTurbulentFlow(turbulentFlow);
    // Comes after getMatSet, so that the values of the clicked phase or species are the last ones
    // put into the form.
    if (component)
        materialDialog->loadMaterialToUi(material);
    // The material of a species cannot be swapped from the list. The box is enabled again for
    // other items, as the same dialog serves them all.
    if (auto* combo = materialDialog->findChild<QWidget*>(QStringLiteral("comboBox_material")))
        combo->setEnabled(!species);
    // An answer belongs to the item clicked last.
    disconnect(materialDialog, &Material::matDataForDomain, this, nullptr);
    // The key is copied into the connection, as the clicked item may be deleted by a tree rebuild
    // before the answer comes. Without the disconnect above, each click would add a connection and
    // one answer would be applied to several items.
    connect(materialDialog, &Material::matDataForDomain, this,
            [this, ownKey](const QString& domain, const QList<setupMaterial>& materials) {
                applyMaterialAnswer(domain, materials, ownKey);
            });
    materialDialog->setModal(false);
    materialDialog->setWindowModality(Qt::NonModal);
    materialDialog->adjustSize();
    placeSetupDialog(materialDialog);
}

// Stores the dialog's answer in the material that the clicked item stands for, then rebuilds the
// tree so that it shows the new name. Only the first material of the list is used, and an empty
// list changes nothing.
void MainWindow::applyMaterialAnswer(const QString& domainName,
                                     const QList<setupMaterial>& materials, const QString& itemKey)
{
    if (materials.isEmpty())
        return;
    const setupMaterial& answer = materials.first();
    const QString speciesPrefix = QStringLiteral("combustion_species:");
    // The domain's role is tested before the item's key, because the user may have switched the
    // dialog to another domain: an answer for a solid domain goes to the solid even when a fluid
    // item was clicked.
    if (domainRoles.value(domainName.trimmed())
            .compare(QLatin1String("solid"), Qt::CaseInsensitive) == 0) {
        solidMaterial = answer;
        if (setupModel)
            setupModel->setSolidMaterial(answer);
    } else if (itemKey.startsWith(speciesPrefix) && itemKey.size() > speciesPrefix.size()) {
        // The key is in lower case, so the name is raised to match the map:
        // "combustion_species:o2" is stored under "O2".
        speciesMaterials[itemKey.mid(speciesPrefix.size()).toUpper()] = answer;
    } else if (vofEnabled && itemKey == QLatin1String("fluid_phase_1")) {
        phase1Material = answer;
    } else if (vofEnabled && itemKey == QLatin1String("fluid_phase_2")) {
        phase2Material = answer;
    } else if (itemKey == QLatin1String("fluid_component_1")) {
        mixtureGas1Material = answer;
        // True keeps the gas just chosen, so if both are now the same it is the second that gives
        // way; the next branch passes false for the opposite case.
        ensureDistinctMixtureMaterials(true);
    } else if (itemKey == QLatin1String("fluid_component_2")) {
        mixtureGas2Material = answer;
        ensureDistinctMixtureMaterials(false);
    } else {
        // Items without a fixed key end here, as a plain fluid's key is its material name. Only
        // this branch announces the change by signal; the solid is handed to the model directly.
        fluidMaterial = answer;
        emit materialToSetup(fluidMaterial);
    }
    // The rebuild makes new, collapsed items, so the solid's enabled state and the expansion have
    // to be set again after it.
    populateMaterialTree();
    setSolidMaterial();
    ui->treeWidget_domain->expandAll();
    updateInletMixtureConfig();
    manageTabs(QStringLiteral("setup"));
}

// Takes over a whole role map from the material dialog and derives the two named domains from it.
void MainWindow::applyDomainRoleMap(const QMap<QString, QString>& roles)
{
    domainRoles = roles;
    fluidDomainName.clear();
    solidDomainName.clear();
    // QMap runs in key order and the first match stays: with air and water as fluid and core as
    // solid, the fluid domain is "air" and the solid "core". A role that does not occur leaves its
    // name empty.
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (fluidDomainName.isEmpty() &&
            it.value().compare(QLatin1String("fluid"), Qt::CaseInsensitive) == 0)
            fluidDomainName = it.key();
        if (solidDomainName.isEmpty() &&
            it.value().compare(QLatin1String("solid"), Qt::CaseInsensitive) == 0)
            solidDomainName = it.key();
    }
    if (setupModel)
        setupModel->setDomainRoles(domainRoles);
    // The rebuild passes these roles through refreshDomainRoles, which may still settle names that
    // have no valid role.
    populateMaterialTree();
    setSolidMaterial();
    ui->treeWidget_domain->expandAll();
}

// An empty name leaves the earlier one in place. The role map is not edited here; the rebuild
// below settles it from the new names.
void MainWindow::applyDomainRoleNames(const QString& fluidName, const QString& solidName)
{
    if (!fluidName.trimmed().isEmpty())
        fluidDomainName = fluidName.trimmed();
    if (!solidName.trimmed().isEmpty())
        solidDomainName = solidName.trimmed();
    if (setupModel)
        setupModel->setDomainRoles(domainRoles);
    populateMaterialTree();
    setSolidMaterial();
    ui->treeWidget_domain->expandAll();
    // The domain the user is looking at in the tree, else the fluid one.
    QString shown = fluidDomainName;
    if (const QTreeWidgetItem* current = ui->treeWidget_domain->currentItem())
        shown = (current->parent() ? current->parent() : current)->text(0).trimmed();
    previewDomain(shown);
}

// Without two phases the value is ignored. A value equal to the stored one returns early, so the
// tabs are not updated for nothing.
void MainWindow::applySurfaceTension(double value)
{
    if (!vofEnabled)
        return;
    // NaN on either side differs.
    if (!std::isnan(value) && !std::isnan(surfaceTension) && value == surfaceTension)
        return;
    surfaceTension = value;
    manageTabs(QStringLiteral("setup"));
}

// Takes the first material as the case's fluid, with no regard to the clicked item or a domain's
// role, unlike applyMaterialAnswer. An empty list is ignored.
void MainWindow::matPanel(const QList<setupMaterial>& materialList)
{
    if (materialList.isEmpty())
        return;
    fluidMaterial = materialList.first();
    populateMaterialTree();
    setSolidMaterial();
    ui->treeWidget_domain->expandAll();
    manageTabs(QStringLiteral("setup"));
    // Sent last, when the tree already shows the new fluid.
    emit materialToSetup(fluidMaterial);
}
