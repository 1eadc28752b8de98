/*
 * Turns the current point time history into a frequency spectrum, plots it and describes it for a
 * chart request. The computed spectrum is kept in a member, so a second click on the same history
 * plots it without recomputing, and clearSpectrum drops it. The code works from historyValues, so
 * a history has to be read first; updateFftControls tells the user through the button's tooltip
 * which condition is still unmet.
 */
#include "post/stage/postdialog.h"

#include "ui_PostDialog.h"


QString PostDialog::historyChartName() const
{
    return postcharts::safeChartFileName(historyPointLabel + QLatin1Char('_') + historyVariable +
                                         QStringLiteral("_time_history"));
}

// The emptied points list is what makes the next FFT click compute afresh, so this must run
// whenever historyValues changes. spectrumShown is left as it is.
void PostDialog::clearSpectrum()
{
    spectrum = FftSpectrum{};
}

// Without a displayed spectrum the request stays untouched, so the caller's own kind and fields
// survive.
void PostDialog::describeSpectrum(PostChartRequest& request) const
{
    if (!spectrumShown)
        return;
    request.kind = PostChartKind::Spectrum;
    request.field = historyVariable;
    request.pointLabel = historyPointLabel;
    request.nyquist = spectrum.nyquist;
    request.resolution = spectrum.resolution;
    request.dominantFrequency = spectrum.dominantFrequency;
    request.peakAmplitude = spectrum.peakAmplitude;
}

void PostDialog::updateFftControls()
{
    const bool visible = transientAvailable && entityKind == 0;
    ui->pushButton_fft->setVisible(visible);
    QString reason;
    FftSampling sampling;
    if (!visible || transientMode != 0)
        reason = tr("Choose a transient point in Current step mode for FFT.");
    else if (ui->pushButton_timeHistory->property(requestActiveProperty).toBool())
        reason = tr("Reading the point history…");
    else if (historyShown && !historyValues.isEmpty()) {
        sampling = checkFftSampling(historyValues);
        reason = sampling.message;
    } else
        reason = tr("Plot a point time history first.");
    // sampling is still default-built if no history was checked, so both the empty reason and its
    // ok flag are required.
    ui->pushButton_fft->setEnabled(reason.isEmpty() && sampling.ok);
    if (!reason.isEmpty()) {
        ui->pushButton_fft->setToolTip(reason);
        return;
    }
    ui->pushButton_fft->setToolTip(
        tr("Single-sided peak-amplitude spectrum of the current point history. Mean removed; "
           "periodic Hann window; amplitude correction applied. %1 samples; sample spacing %2 s; "
           "maximum frequency %3 Hz; frequency resolution approximately %4 Hz. Zero-padding "
           "interpolates the spectrum without improving record resolution. The PNG is saved "
           "automatically in Result.")
            .arg(QString::number(sampling.sampleCount), QString::number(sampling.dt, 'g', 6),
                 QString::number(sampling.nyquist, 'g', 6),
                 QString::number(sampling.resolution, 'g', 6)));
}

void PostDialog::on_pushButton_fft_clicked()
{
    if (!transientAvailable || entityKind != 0 || transientMode != 0 || !historyShown ||
        ui->pushButton_timeHistory->property(requestActiveProperty).toBool())
        return;
    // The history is reread for the edited interval first. If the interval still counts as edited
    // afterwards, the click ends here, so no spectrum is shown for times other than those in the
    // fields.
    if (intervalEditedSinceHistory()) {
        on_pushButton_timeHistory_clicked();
        if (intervalEditedSinceHistory())
            return;
    }
    if (!checkFftSampling(historyValues).ok) {
        updateFftControls();
        return;
    }
    if (spectrum.points.isEmpty()) {
        QString message;
        // Computed into a local first: on failure the member stays empty and the next click tries
        // again.
        FftSpectrum computed = computeFftSpectrum(historyValues, message);
        if (!message.isEmpty()) {
            warn(tr("Point FFT"), message);
            return;
        }
        spectrum = computed;
    }
    spectrumShown = true;
    ui->groupBox_export->hide();
    plotChart(spectrum.points,
              postcharts::safeChartFileName(historyPointLabel + QLatin1Char('_') +
                                            historyVariable + QStringLiteral("_fft")),
              chartSaveDir);
    updateHistoryControls();
}
