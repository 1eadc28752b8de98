// The selections of the modelling tools that the tree and the view hand picks to: Translate,
// Rotate, Mirror and Pattern take an entity, Unite and Subtract a body, Pull a face or a path,
// Edge Surface and Fill the offered boundary edges. Each tool brings its own; until it does the
// pick changes nothing but the highlight.
#include "app/mainwindow.h"

void MainWindow::selectTransformEntity(const QString& name)
{
    Q_UNUSED(name);
}

void MainWindow::selectBooleanBody(const QString& name)
{
    Q_UNUSED(name);
}

void MainWindow::selectPullFace(const QString& name, int faceIndex)
{
    Q_UNUSED(name);
    Q_UNUSED(faceIndex);
}

void MainWindow::applyPull(double distance, const QString& pathName)
{
    Q_UNUSED(distance);
    Q_UNUSED(pathName);
}

bool MainWindow::selectRevolvePath(const std::vector<vrix::geometry::Point3>& path)
{
    Q_UNUSED(path);
    return false;
}

void MainWindow::selectSurfaceBodyEdge(int index)
{
    Q_UNUSED(index);
}

void MainWindow::updateFillPreview() {}
