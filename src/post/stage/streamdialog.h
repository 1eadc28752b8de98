#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class StreamDialog;
}

// The small floating dialog that chooses the inlet or outlet surface streamlines start from,
// their number and whether balls run along them.
class StreamDialog : public QDialog {
    Q_OBJECT
public:
    explicit StreamDialog(QWidget* parent = nullptr);
    ~StreamDialog() override;

    // Fills the surface list: inlets first, then outlets; a surface is listed once, under the
    // first list that names it. The previous choice stays selected while it is still listed.
    void setSurfaces(const QStringList& inlets, const QStringList& outlets);

signals:
    void showRequested(const QString& patch, bool outlet, int count, bool animate);

public slots:
    void updateShowEnabled();

private slots:
    void on_comboBox_activated(int index);
    void on_lineEdit_textChanged(const QString& text);
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    bool canShow() const;

    Ui::StreamDialog* ui;
};
