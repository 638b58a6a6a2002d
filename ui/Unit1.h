#pragma once

#include "platform/TImage.h"
#include "platform/TSaveDialog.h"
#include "platform/TTimer.h"

#include <QLineEdit>
#include <QSlider>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

// The slider with the keys of a trackbar: Left/Up lower and Right/Down raise by the line size, Page Up
// lowers and Page Down raises by the page size, Home and End go to the ends.
class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The one main window.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    QPushButton* Button1;
    TImage Image1{75, 89, true};
    TTrackBar* TrackBar1;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button2;
    TSaveDialog SaveDialog1;
    TImage Image2{150, 105, false};
    QLineEdit* Edit1;
    QPushButton* Button3;
    TTimer* Timer1;
    QLineEdit* Edit2;
    QPushButton* Button4;
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label4;

    QString SaveDir;

    void Button1Click(QObject* sender);
    void TrackBar1Change(QObject* sender);
    void Button2Click(QObject* sender);
    void FormCreate(QObject* sender);
    void Timer1Timer(QObject* sender);
    void Button3Click(QObject* sender);
    void Button4Click(QObject* sender);
    void Edit2KeyPress(QObject* sender, QChar& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeOuterCorner();
    void writeNumbered(class TJPEGImage& writer);

    // Where automatic files go while no folder is chosen, decided once at start.
    QString defaultFolder_;
};

extern TForm1* Form1;
