/*
 * Collects a start time, an end time, a speed and a repeat count and emits them as a request; the
 * receiver makes the video and hands the finished path back through setPreviewFile for playing.
 * setTimes must come first, since the lists and the create handler work from resultTimes. The end
 * list depends on the chosen start and is rebuilt by fillEndTimes. The on_… slots are connected by
 * name in setupUi, so renaming a widget or a slot breaks the link.
 */
#include "post/stage/animdialog.h"

#include "platform/prompt.h"
#include "platform/tools.h"
#include "ui_AnimDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIntValidator>
#include <QProcess>
#include <QSignalBlocker>
#include <QUrl>

AnimDialog::AnimDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AnimDialog)
{
    ui->setupUi(this);
    ui->lineEdit_repeat->setValidator(new QIntValidator(1, 9999, ui->lineEdit_repeat));
    ui->lineEdit_repeat->setText(QStringLiteral("1"));
    ui->checkBox_full->setChecked(true);
    // setChecked emits toggled only on a change, so the lists are disabled here too in case the
    // box was already checked.
    ui->comboBox_start->setEnabled(false);
    ui->comboBox_end->setEnabled(false);
}

AnimDialog::~AnimDialog()
{
    delete ui;
}

void AnimDialog::setTimes(const QStringList& times, const QString& currentTime)
{
    resultTimes = times;
    const QSignalBlocker startBlocker(ui->comboBox_start);
    const QSignalBlocker endBlocker(ui->comboBox_end);
    ui->comboBox_start->clear();
    ui->comboBox_end->clear();
    if (times.isEmpty())
        return;
    ui->comboBox_start->addItems(times);
    ui->comboBox_start->setCurrentText(times.first());
    fillEndTimes(times.first());
    // With times 0, 1, 2 the end list is 1, 2: a current time of 1 is selected, while 0 is not in
    // the list and the last entry is taken.
    const QString wanted = currentTime.isEmpty() ? times.last() : currentTime;
    const int index = ui->comboBox_end->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->comboBox_end->setCurrentIndex(index >= 0 ? index : ui->comboBox_end->count() - 1);
}

void AnimDialog::setResultDir(const QString& dir)
{
    resultDir = dir.trimmed();
}

void AnimDialog::fillEndTimes(const QString& startTime)
{
    const QSignalBlocker blocker(ui->comboBox_end);
    // Read before clear(), so that an end time still after the new start stays chosen.
    const QString remembered = ui->comboBox_end->currentText();
    ui->comboBox_end->clear();
    const qsizetype start = resultTimes.indexOf(startTime);
    if (start < 0)
        return;
    // The end list starts after the start time, or holds only the last time when the start is
    // the last.
    const qsizetype first = qMin(start + 1, resultTimes.size() - 1);
    ui->comboBox_end->addItems(resultTimes.mid(first));
    const int index =
        ui->comboBox_end->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->comboBox_end->setCurrentIndex(index >= 0 ? index : ui->comboBox_end->count() - 1);
}

void AnimDialog::setPreviewFile(const QString& filePath)
{
    // A path that does not exist is ignored and the earlier preview stays.
    if (QFileInfo::exists(filePath))
        previewFile = filePath;
}

void AnimDialog::on_comboBox_start_currentTextChanged(const QString& text)
{
    if (!ui->checkBox_full->isChecked())
        fillEndTimes(text);
}

void AnimDialog::on_checkBox_full_toggled(bool checked)
{
    ui->comboBox_start->setEnabled(!checked);
    ui->comboBox_end->setEnabled(!checked);
    if (!checked)
        fillEndTimes(ui->comboBox_start->currentText());
}

void AnimDialog::on_pushButton_create_clicked()
{
    if (resultTimes.isEmpty())
        return;
    QString start;
    QString end;
    if (ui->checkBox_full->isChecked()) {
        start = resultTimes.first();
        end = resultTimes.last();
    } else {
        start = ui->comboBox_start->currentText().trimmed();
        end = ui->comboBox_end->currentText().trimmed();
    }
    if (start.isEmpty() || end.isEmpty())
        return;
    bool ok = false;
    // The validator lets an empty or unfinished entry stand in the field, so it is parsed again
    // here and 1 is used instead.
    int repeat = ui->lineEdit_repeat->text().trimmed().toInt(&ok);
    if (!ok || repeat < 1)
        repeat = 1;
    const QString output = resultDir.isEmpty()
                               ? QStringLiteral("animation.mp4")
                               : QDir(resultDir).filePath(QStringLiteral("animation.mp4"));
    emit createAnimationRequested(start, end, ui->horizontalSlider->value(), repeat, output);
}

void AnimDialog::on_pushButton_play_clicked()
{
    const QString title = tr("Animation");
    // The file may have been deleted since setPreviewFile accepted it.
    if (previewFile.isEmpty() || !QFileInfo::exists(previewFile)) {
        vrix::Prompt::information(this, title,
                                  tr("Create the animation first, then it can be opened here."));
        return;
    }
    const QString shown = QDir::toNativeSeparators(previewFile);
    const QString player = vrix::platform::ffplayExecutable();
    if (!player.isEmpty()) {
        // A failed start ends with the warning; the desktop's default player is tried only when no
        // ffplay was found.
        if (!QProcess::startDetached(player, {QStringLiteral("-autoexit"), previewFile}))
            vrix::Prompt::warning(this, title, tr("Failed to start ffplay for:\n%1").arg(shown));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(previewFile)))
        vrix::Prompt::warning(this, title, tr("Could not open the animation file:\n%1").arg(shown));
}

void AnimDialog::on_pushButton_close_clicked()
{
    close();
}
