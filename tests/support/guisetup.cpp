/*
 * Registers, during static initialisation, a hook that sets the default OpenGL surface format
 * before the application object exists.
 */
#include "platform/gui/vtkrenderwidget.h"
#include "support/testenv.h"

#include <QSurfaceFormat>

namespace {
void prepareOpenGl()
{
    QSurfaceFormat::setDefaultFormat(vrix::VtkRenderWidget::defaultFormat(false));
}

const bool registered = [] {
    vrix::test::setBeforeApplication(&prepareOpenGl);
    return true;
}();
}  // namespace
