/*
 * Keeps a prop's name as a string entry in its property keys and reads it back through one shared
 * key.
 */
#include "geometry/window/propname.h"

#include <vtkInformation.h>
#include <vtkInformationStringKey.h>
#include <vtkNew.h>
#include <vtkProp.h>

namespace vrix::geoview {

namespace {

vtkInformationStringKey* nameKey()
{
    static vtkInformationStringKey* key = vtkInformationStringKey::MakeKey("NAME", "geoWindow");
    return key;
}

}  // namespace

void setPropName(vtkProp* prop, const std::string& name)
{
    if (!prop)
        return;
    // A prop may have no key container yet; one that exists is reused, so its other entries
    // survive.
    if (!prop->GetPropertyKeys()) {
        vtkNew<vtkInformation> keys;
        prop->SetPropertyKeys(keys);
    }
    prop->GetPropertyKeys()->Set(nameKey(), name.c_str());
}

std::string propName(vtkProp* prop)
{
    if (!prop || !prop->GetPropertyKeys() || !prop->GetPropertyKeys()->Has(nameKey()))
        return {};
    return prop->GetPropertyKeys()->Get(nameKey());
}

}  // namespace vrix::geoview
