#include "app/mainwindow.h"
#include "widgets/appearance.h"
#include "widgets/axisviewcontrol.h"
#include "widgets/logwindow.h"
#include "platform/gui/vtkrenderwidget.h"
#include "platform/gui/widgetprogress.h"
#include "platform/gui/widgetprompt.h"
#include "platform/system.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QSurfaceFormat>

int main(int argc, char* argv[])
{
    // No restart onto a huge-page heap here (vrix-mesh and the benchmarks make one): the window's
    // native mesh job runs on a worker thread, whose heap that setting leaves alone, and its cell
    // store asks for huge pages itself; the restart only loaded every library twice at start.
    vrix::platform::keepFreedMemoryForReuse();
    // The views' OpenGL contexts are not shared: every view lives in the main window for the
    // whole run, and a shared context would make the application object load the GL driver
    // before the window is even built.
    QSurfaceFormat::setDefaultFormat(vrix::VtkRenderWidget::defaultFormat(false));

    QApplication app(argc, argv);
    vrix::platform::useCNumericLocale();
    vrix::Prompt::install(std::make_unique<vrix::WidgetPrompt>());
    vrix::Progress::install(std::make_unique<vrix::WidgetProgress>());
    vrix::installDesktopOpener();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vrix_app.png")));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Every start is modern: the look saved from the menu is never read back.
    Appearance::apply(Appearance::Modern, false);
    setAxisViewTheme(&Appearance::viewTextColor, &Appearance::installObserver);

    int code = 0;
    {
        MainWindow window;
        window.show();
        code = QApplication::exec();
    }
    return code;
}
