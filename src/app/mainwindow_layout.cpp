// The window on small screens: side panels that scroll, and a first size no larger than the
// screen.
#include "app/mainwindow.h"
#include "widgets/sidepanelscroll.h"
#include "ui_MainWindow.h"

#include <QScreen>
#include <QStyle>

void MainWindow::fitToScreen()
{
    for (QScrollArea* area : {ui->scrollArea_geometry, ui->scrollArea_gView, ui->scrollArea_mesh,
                              ui->scrollArea_setup, ui->scrollArea_solution, ui->scrollArea_result})
        makeSidePanelScrollable(area);

    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // The window manager's frame is known only once the window is shown: leave room for a
    // title bar. A screen too small for the form's size gets a window that fills it.
    const QRect available = screen->availableGeometry();
    const QSize room(available.width(),
                     available.height() - style()->pixelMetric(QStyle::PM_TitleBarHeight));
    if (width() <= room.width() && height() <= room.height())
        return;
    resize(size().boundedTo(room));
    move(available.topLeft());
    setWindowState(windowState() | Qt::WindowMaximized);
}
