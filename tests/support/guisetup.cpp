#include "platform/gui/vtkrenderwidget.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

namespace {
void prepareOpenGl()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QSurfaceFormat::setDefaultFormat(vrix::VtkRenderWidget::defaultFormat(false));
}

const bool registered = [] {
    vrix::test::setBeforeApplication(&prepareOpenGl);
    return true;
}();
}  // namespace
