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
    // The heap is put on huge pages by the launcher, before the program and its libraries are
    // loaded (a restart here would load every library twice); the programs the window starts get
    // the environment the launcher was given.
    vrix::platform::giveBackCallerTunables();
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
