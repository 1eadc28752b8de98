#pragma once

// What the driver's files share: the window's parts a user only sees, and the typing, choosing
// and pressing on widgets found by name.

#include "app/mainwindow.h"
#include "geometry/model/geostore.h"
#include "geometry/window/geowindow.h"
#include "post/view/postwindow.h"
#include "setup/stage/setupwindow.h"
#include "ui_MainWindow.h"

#include <QString>

#include <vtkActor.h>
#include <vtkScalarBarActor.h>

class QAbstractButton;
class QLineEdit;
class QRadioButton;
class QWidget;

// What the driver reaches that a user only sees: the 3-D geometry view whose picks it sends and
// the model behind the geometry tree it reads names from.
struct EndToEndProbe {
    MainWindow& w;
    Ui::MainWindow& ui() { return *w.ui; }
    geoWindow& geometryView() { return *w.geoView; }
    geoStore& store() { return *w.store; }
    QTreeWidgetItem* geometryTreeItem(const QString& name) { return w.findGeometryTreeItem(name); }
    postWindow& resultView() { return *w.postView; }
    // The fan arrow the Setup view draws through an interface, or null.
    vtkActor* fanArrow(const QString& interface) { return w.setupView->fanArrows.value(interface); }
    // Where the colour bar of the key ("contour|<plane id>|<field>") is drawn in the result
    // view's render widget; false when it is not shown.
    bool colourBarCentre(const QString& key, QWidget*& widget, QPoint& centre);
    // The colour bar of the key as the view draws it; null when there is none.
    vtkScalarBarActor* colourBar(const QString& key) { return resultView().contourBars.value(key); }
};

namespace vrix::e2e::detail {

// The text as a user types it: the old text selected and typed over; false (with a failure)
// when the field does not read the text afterwards.
bool type(QLineEdit* field, const QString& text);
bool type(QWidget* parent, const char* name, const QString& text);
// The combo box's entry of that text chosen; false when it is not offered.
bool choose(QWidget* parent, const char* name, const QString& text);
// The same as a user's pick from the list: the combo box and the item must be enabled (a
// disabled item's tool tip is given in the failure).
bool chooseEnabled(QWidget* parent, const char* name, const QString& text);
// A click on the radio button's mark; false (with a failure) when it is disabled or stays
// unchecked.
bool check(QRadioButton* button);
// A click on the enabled button of that name.
bool press(QWidget* parent, const char* name);
void press(QAbstractButton* button);
// A number as a user types it: plain decimals, never an exponent (the cell size field takes
// none).
QString number(double value);
// A value as a user types it in a display unit of `siPerUnit` SI units: number() in SI units,
// else to nine decimals, as an engineer types a converted value ("0.157480315" in for 4 mm).
QString typedIn(double si, double siPerUnit);

}  // namespace vrix::e2e::detail
