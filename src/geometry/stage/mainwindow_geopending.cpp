// The selections of the modelling tools that the tree and the view hand picks to and that have
// not come yet: Pull with Revolve and Sweep, and Fill's cap preview. Until they do the pick
// changes nothing but the highlight.
#include "app/mainwindow.h"

void MainWindow::selectPullFace(const QString& name, int faceIndex)
{
    Q_UNUSED(name);
    Q_UNUSED(faceIndex);
}

bool MainWindow::applyPull(double distance, const QString& pathName)
{
    Q_UNUSED(distance);
    Q_UNUSED(pathName);
    return false;
}

bool MainWindow::selectRevolvePath(const std::vector<vrix::geometry::Point3>& path)
{
    Q_UNUSED(path);
    return false;
}

void MainWindow::updateFillPreview() {}
