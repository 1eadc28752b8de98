#include "post/stage/postdialog.h"

#include "ui_PostDialog.h"

QString PostDialog::historyChartName() const
{
    return postcharts::safeChartFileName(historyPointLabel + QLatin1Char('_') + historyVariable +
                                         QStringLiteral("_time_history"));
}

void PostDialog::clearSpectrum() {}

void PostDialog::describeSpectrum(PostChartRequest&) const {}

void PostDialog::updateFftControls()
{
    const bool pointOfTransient = transientAvailable && entityKind == 0;
    ui->pushButton_fft->setVisible(pointOfTransient);
    ui->pushButton_fft->setEnabled(false);
}

void PostDialog::on_pushButton_fft_clicked() {}
