/*
 * Drives the Material dialog in tests without showing it. A test fills a MaterialOpening and
 * applies it, then finds widgets by object name and reads or changes them through the helpers. The
 * user's material library on disk is shared by the tests, so a UserLibraryGuard should be created
 * before the dialog, which reads that library when it is built.
 */
#pragma once

#include "platform/locations.h"
#include "setup/dialogs/materialdialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>

namespace materialtest {

// What the Setup stage pushes into the Material dialog before showing it, in its order.
struct MaterialOpening {
    bool heat = false;
    bool fluid = true;
    bool incompressible = true;
    bool turbulent = false;
    bool component = false;
    bool species = false;
    bool solidAllowed = false;
    bool p1 = false;
    QString requiredState;
    QStringList domains{QStringLiteral("fluid")};
    QString current = QStringLiteral("fluid");
    QString fluidDomain;
    QString solidDomain;
    // A material left at its defaults stores nothing, and the dialog then opens on the first
    // library entry, such as Air.
    setupMaterial fluidMaterial;
    setupMaterial solidMaterial;
    QMap<QString, QString> roles;

    void applyTo(Material& dialog) const
    {
        dialog.setComponentMode(component);
        dialog.setSolidAllowed(solidAllowed);
        dialog.setSpeciesMode(species);
        dialog.setDomainList(domains, current);
        dialog.setDomainContext(fluidDomain, fluidMaterial, solidDomain, solidMaterial);
        dialog.setDomainRoles(roles);
        // Despite the setter's name, this value is a state that filters the fluid list, such as
        // "Gas".
        dialog.setPreferredMaterialName(requiredState);
        dialog.getMatSet(heat, fluid, incompressible);
        dialog.setP1Radiation(heat && p1);
        dialog.setTurbulentFlow(turbulent);
    }
};

template <typename T = QLineEdit>
T* child(const QObject& dialog, const char* name)
{
    // A wrong name or widget type aborts the whole test run, so callers can use the result without
    // a null check.
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

inline QString text(const QObject& dialog, const char* edit)
{
    return child(dialog, edit)->text();
}

inline void setText(const QObject& dialog, const char* edit, const QString& value)
{
    child(dialog, edit)->setText(value);
}

inline QStringList comboTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

inline bool entryEnabled(const QComboBox* combo, int index)
{
    // The index must be an existing row, since the item is used unchecked. A model of another
    // class reads as disabled.
    const auto* model = qobject_cast<const QStandardItemModel*>(combo->model());
    return model && model->item(index)->isEnabled();
}

inline void chooseMaterial(const Material& dialog, const QString& name)
{
    child<QComboBox>(dialog, "comboBox_material")->setCurrentText(name);
}

// Leaves no user material library behind, before and after a test.
class UserLibraryGuard {
public:
    UserLibraryGuard() { clear(); }
    ~UserLibraryGuard() { clear(); }
    static QString path() { return vrix::platform::userMaterialsFile(); }
    // Deletes the folder of the library with everything in it, or a plain file standing in the
    // folder's place.
    static void clear()
    {
        const QString library = QFileInfo(path()).absolutePath();
        if (QFileInfo(library).isDir())
            QDir(library).removeRecursively();
        else
            QFile::remove(library);
    }
};

}  // namespace materialtest
