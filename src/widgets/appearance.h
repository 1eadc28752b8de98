#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QChart;
class QGraphicsView;
class QObject;
class QSettings;
class QTreeWidget;
class QWidget;
class vtkCubeAxesActor;
class vtkRenderer;

// The three looks of the whole interface: 0 "classic" (light grey, blue accents), 1 "modern"
// (dark grey) and 2 "translucent" (deep blue with a background picture). The current look lives
// only in the application's dynamic property "vrixAppearance"; everything here is GUI-thread
// only.
namespace Appearance {

enum : int { Classic = 0, Modern = 1, Translucent = 2 };

// Makes the look current everywhere: property (observers run here), palette, style sheet,
// disabled-controls blocks, chart colours; with `save`, writes its name under "theme".
void apply(int appearance, bool save);
// The current look, from the property: "classic" 0, "translucent" 2, anything else 1.
int current();
// Groups the three menu actions exclusively, checks the current one and applies (and saves)
// the one the user picks.
void setupActions(QAction* classic, QAction* modern, QAction* translucent);

QPalette palette(int appearance);
QString applicationStyleSheet(int appearance);

// The style sheet block for disabled input controls of one widget (a second part is added for
// the surface mesh dialog, object name "surfaceMesh").
QString disabledControlsStyleSheet(const QWidget* widget, int appearance);
// Adds the block to the widget's style sheet, or replaces the block it added before; the
// widget remembers the block in its property "vrixDisabledControlsQss". Null does nothing.
void applyDisabledControlsStyle(QWidget* widget);
void styleDialog(QWidget* dialog);

// Recolours every chart view that exists from the palette's window colours.
void applyChartTheme(const QPalette& palette);
// The same for the chart views of `root` alone (a dialog made after the others were recoloured).
void applyChartTheme(const QPalette& palette, QWidget* root);
// How often every chart view has been recoloured so far: a chart view made when the count was
// n has missed the recolourings after it while the count is larger.
int chartThemeCount();

// Colours of the charts a dialog draws itself in the current look (the curve in `line`).
struct ChartColours {
    QColor background, grid, text, line;
};
ChartColours chartColours();
// The light colours charts are printed in (the report's images), whatever the look.
ChartColours printChartColours();
// Runs `draw`, which renders the chart (and its view, when given) into an image, with the
// chart in the print colours, and gives the chart and the view their own colours back
// afterwards: the window keeps its look while the report gets light charts.
void drawChartForPrint(QChart* chart, QGraphicsView* view, const std::function<void()>& draw);

// Colours the top-level items of the Setup stage's domain tree by their role text (user-role
// data of column 0) and greys disabled children. Null does nothing.
void domainTreeColors(QTreeWidget* tree);

// Colours of the 3-D views in the current look: gradient from the lower to the upper colour,
// texts in the text colour.
QColor viewBackgroundColor();
QColor viewBackgroundTopColor();
QColor viewTextColor();
// The theme of a 3-D view: the background gradient of the renderer and the text colour of its
// scalar bars and of its cube axes (when given).
void configureVtkViewport(QWidget* view, vtkRenderer* renderer, vtkCubeAxesActor* axes);
// The scale axes of a 3-D view, added to (and held by) its renderer hidden, in the view's text
// colour: they follow the active camera, are never picked and leave the view's bounds alone.
vtkCubeAxesActor* addScaleAxes(vtkRenderer* renderer);

// Runs `callback` now and again whenever the look changes, for as long as `parent` lives.
void installObserver(QObject* parent, std::function<void()> callback);

// Where a chosen look is written: INI, user scope, organisation "Vrix", application
// "Appearance". It is never read back; every start is modern.
std::unique_ptr<QSettings> settings();

}  // namespace Appearance
