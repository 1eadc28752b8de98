#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class AnimDialog;
}

// The Result stage's animation dialog: the range of saved times, the frame rate and how often
// the range is run through; "Create" asks the main window for the video, "Play" opens the last
// one made. Modeless; it keeps its choices between openings.
class AnimDialog : public QDialog {
    Q_OBJECT

public:
    explicit AnimDialog(QWidget* parent = nullptr);
    ~AnimDialog() override;

    void setTimes(const QStringList& times, const QString& currentTime);
    void setResultDir(const QString& dir);
    void fillEndTimes(const QString& startTime);

    const QStringList& times() const { return resultTimes; }
    const QString& resultFolder() const { return resultDir; }
    const QString& playFile() const { return previewFile; }

signals:
    void createAnimationRequested(const QString& startTime, const QString& endTime, int speed,
                                  int repeat, const QString& outputFile);

public slots:
    void setPreviewFile(const QString& filePath);

private slots:
    void on_comboBox_start_currentTextChanged(const QString& text);
    void on_checkBox_full_toggled(bool checked);
    void on_pushButton_create_clicked();
    void on_pushButton_play_clicked();
    void on_pushButton_close_clicked();

private:
    Ui::AnimDialog* ui;
    QStringList resultTimes;
    QString resultDir;
    QString previewFile;
};
