#include "ui/Unit1.h"

#include "platform/Application.h"
#include "platform/FolderChooser.h"
#include "platform/WindowDecorations.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

constexpr QPoint kOuterCorner{192, 107};

QFont formFont(int pixelSize) {
    QFont font;
    // The stored face, with the IPA proportional Gothic standing in where it is missing.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(pixelSize);
    return font;
}

QLabel* makeLabel(QWidget* parent, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& text, QRect geometry) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(geometry);
    button->setAutoDefault(true); // Enter clicks the focused button, as Space does
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

bool isRefusedPrefixCharacter(QChar c) {
    switch (c.unicode()) {
    case u'\\':
    case u'/':
    case u'*':
    case u'.':
    case u':':
    case u'+':
    case u'#':
        return true;
    default:
        return false;
    }
}

} // namespace

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void TTrackBar::keyPressEvent(QKeyEvent* event) {
    // A trackbar maps Up like Left and Page Down like Right; QSlider does the reverse for both pairs.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        triggerAction(SliderSingleStepSub);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        triggerAction(SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        triggerAction(SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        triggerAction(SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        triggerAction(SliderToMinimum);
        break;
    case Qt::Key_End:
        triggerAction(SliderToMaximum);
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
}

TForm1::TForm1() : QWidget(nullptr) {
    Form1 = this;
    setWindowTitle(QStringLiteral("VYX v1.3"));
    setFont(formFont(12));
    setFixedSize(244, 116);
    move(kOuterCorner);

    // Created in the stored order: later controls lie above earlier ones where they overlap.
    Label1 = makeLabel(this, QStringLiteral("80"), {185, 70, 16, 15});
    Label1->setFont(formFont(15));
    Label2 = makeLabel(this, QStringLiteral("Image Quality"), {161, 54, 70, 12});
    Label2->setFont(formFont(12));
    Label4 = makeLabel(this, QStringLiteral("(C)dodore"), {184, 99, 52, 12});

    GroupBox1 = new QGroupBox(QStringLiteral(" Automatic "), this);
    GroupBox1->setGeometry(8, 48, 137, 65);
    Label3 = makeLabel(GroupBox1, QStringLiteral(".jpg"), {114, 50, 17, 12});
    Label5 = makeLabel(GroupBox1, QStringLiteral("Next Filename"), {48, 18, 74, 12});

    Button1 = makeButton(this, QStringLiteral("SAVE"), {11, 4, 81, 25});

    TrackBar1 = new TTrackBar(this);
    TrackBar1->setGeometry(0, 32, 241, 17);
    TrackBar1->setRange(1, 100);
    TrackBar1->setSingleStep(100);
    TrackBar1->setPageStep(2);
    TrackBar1->setValue(80);
    TrackBar1->setTickPosition(QSlider::NoTicks);

    Button2 = makeButton(this, QStringLiteral("EXIT"), {175, 4, 57, 25});

    Edit1 = new QLineEdit(QStringLiteral("1"), this);
    Edit1->setGeometry(104, 78, 32, 20);
    Edit1->setEnabled(false);

    Button3 = makeButton(this, QStringLiteral("OFF"), {89, 46, 43, 19});

    Edit2 = new QLineEdit(QStringLiteral("vyx"), this);
    Edit2->setGeometry(48, 78, 57, 20);
    Edit2->setMaxLength(8);
    Edit2->installEventFilter(this);

    Button4 = makeButton(this, QStringLiteral("CD"), {14, 78, 32, 20});

    Timer1 = new TTimer(this);
    Timer1->setInterval(500);

    setTabOrder(Button1, TrackBar1);
    setTabOrder(TrackBar1, Button2);
    setTabOrder(Button2, Edit1);
    setTabOrder(Edit1, Button3);
    setTabOrder(Button3, Edit2);
    setTabOrder(Edit2, Button4);
    Button1->setFocus();

    // Events are linked after the stored properties, so building the window runs no handler.
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(Button1); }); });
    connect(TrackBar1, &QSlider::valueChanged, this,
            [this] { guarded([this] { TrackBar1Change(TrackBar1); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(Button2); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(Button3); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(Button4); }); });
    Timer1->onTimer = [this] { guarded([this] { Timer1Timer(Timer1); }); };

    guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate(QObject*) {
    // The window manager offers no Close: no close button, no Close in the window menu.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    disableWindowClose(this);
}

void TForm1::TrackBar1Change(QObject*) {
    Label1->setText(QString::number(TrackBar1->value()));
    Label1->adjustSize(); // widens to fit, its left edge fixed
}

void TForm1::Button2Click(QObject*) {
    Form1->close();
}

void TForm1::Button1Click(QObject*) {}

void TForm1::Button3Click(QObject*) {}

void TForm1::Timer1Timer(QObject*) {}

void TForm1::Button4Click(QObject*) {
    selectDirectory(SaveDir,
                    FolderChooserOption::AllowCreate | FolderChooserOption::PerformCreate |
                        FolderChooserOption::Prompt,
                    0);
}

void TForm1::Edit2KeyPress(QObject*, QChar& key) {
    if (isRefusedPrefixCharacter(key))
        key = QChar();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit2 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1 && text.front().isPrint()) {
            QChar key = text.front();
            bool swallow = false;
            guarded([&] {
                Edit2KeyPress(Edit2, key);
                swallow = key.isNull();
            });
            return swallow;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    disableWindowClose(this); // mapping rewrites the hints from the window flags
    // Some window managers place a window moved before it was framed off by the frame's size; put the
    // outer corner where it belongs once the frame is known.
    QTimer::singleShot(0, this, &TForm1::placeOuterCorner);
    QTimer::singleShot(300, this, &TForm1::placeOuterCorner);
}

void TForm1::placeOuterCorner() {
    if (frameGeometry().topLeft() != kOuterCorner)
        move(kOuterCorner);
}
