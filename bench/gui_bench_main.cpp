// Main of the benchmarks that draw (run under xvfb-run): the OpenGL format and the widget
// application are set up as the program sets them up.
#include "platform/gui/vtkrenderwidget.h"
#include "platform/system.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSurfaceFormat>

int main(int argc, char** argv)
{
    vrix::platform::useHugePageHeap(argv);
    vrix::platform::keepFreedMemoryForReuse();
    QSurfaceFormat::setDefaultFormat(vrix::VtkRenderWidget::defaultFormat(false));
    QApplication app(argc, argv);
    vrix::platform::useCNumericLocale();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
