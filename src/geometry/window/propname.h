#pragma once

#include <string>

class vtkProp;

// The name of a view prop ("Pull direction", "Body edges: Body1", ...), kept in the prop's
// property keys: VTK 9.1 objects carry no name of their own.
namespace vrix::geoview {

void setPropName(vtkProp* prop, const std::string& name);
// Empty for a prop without a name.
std::string propName(vtkProp* prop);

}  // namespace vrix::geoview
