// The connections of the modelling commands: Finish on the sketch button, the typed and dragged
// offsets and angles of Translate and Rotate, and the view's requests to apply them.
#include "app/mainwindow.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

using namespace vrix::geostage;

void MainWindow::connectModellingCommands()
{
    // A button reports toggled before clicked, so the page is already back in 3-D mode here.
    connect(ui->pushButton_sketch, &QPushButton::clicked, this, [this](bool checked) {
        if (!checked)
            createSketchSurfaces();
    });
    for (QLineEdit* field : {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo})
        connect(field, &QLineEdit::textChanged, this, &MainWindow::updateTranslationInput);
    connect(ui->lineEdit_x_geo, &QLineEdit::textChanged, this, &MainWindow::updateRotationInput);
    connect(ui->lineEdit_x_geo, &QLineEdit::textChanged, this,
            &MainWindow::updatePullInputDistance);
    // Outside sketch mode the option box means Revolve.
    connect(ui->checkBox_geoEdit, &QCheckBox::toggled, this, [this](bool checked) {
        if (!sketchModeOn())
            updatePullMode(checked);
    });
    connect(geoView, &geoWindow::pullDistanceRequested, this, [this](double metres) {
        if (activeGeometryTool != ToolPull || revolveMode())
            return;
        ui->lineEdit_x_geo->setText(QString::number(metres / fieldMetresPerUnit(), 'g', 12));
        applyPull(metres, QString());
    });
    connect(geoView, &geoWindow::pullAngleRequested, this, [this](double degrees) {
        if (!revolveMode())
            return;
        ui->lineEdit_x_geo->setText(QString::number(degrees, 'f', 1));
        applyPull(degrees * 3.141592653589793 / 180, QString());
    });
    connect(geoView, &geoWindow::sketchRotationRequested, this,
            [this](double degrees, double x, double y, double z) {
                applySketchRotationGeometry(degrees, {x, y, z});
            });
    connect(geoView, &geoWindow::sketchTranslationRequested, this,
            [this](double x, double y, double z) {
                if (activeGeometryTool != ToolTranslate || !sketchModeOn() ||
                    transformEntityName.isEmpty())
                    return;
                showTranslationOffsets(x, y, z);
                applyGeometryTransform(x, y, z, 1, ui->radioButton_geoKeep->isChecked());
            });
}
