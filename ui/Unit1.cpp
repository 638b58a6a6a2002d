#include "ui/Unit1.h"

#include "capture/Staging.h"
#include "platform/Application.h"
#include "platform/FolderChooser.h"
#include "platform/Folders.h"
#include "platform/WindowDecorations.h"
#include "ui/AutomaticName.h"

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

// Labels size themselves to their text, never below their stored size, with the left edge fixed: the
// stand-in face is wider than the stored one.
void fitLabel(QLabel* label) {
    label->resize(label->size().expandedTo(label->sizeHint()));
}

QLabel* makeLabel(QWidget* parent, const QString& text, QRect geometry, int pixelSize = 12) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(formFont(pixelSize));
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

// Ends every staging run with the release step, also when the run fails.
class StagingRun {
public:
    StagingRun(TImage& image1, TImage& image2) : image1_(image1), image2_(image2) {}
    ~StagingRun() { releaseStaging(image1_, image2_); }
    StagingRun(const StagingRun&) = delete;
    StagingRun& operator=(const StagingRun&) = delete;

private:
    TImage& image1_;
    TImage& image2_;
};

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
    Label1 = makeLabel(this, QStringLiteral("80"), {185, 70, 16, 15}, 15);
    Label2 = makeLabel(this, QStringLiteral("Image Quality"), {161, 54, 70, 12});
    Label4 = makeLabel(this, QStringLiteral("© dodore"), {184, 99, 52, 12});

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

    defaultFolder_ = defaultSaveFolder();
    SaveDialog1.defaultExt = QStringLiteral("jpg");
    SaveDialog1.filter = QStringLiteral("jpeg|*.jpg;*.jpeg");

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
    fitLabel(Label1);
}

void TForm1::Button2Click(QObject*) {
    Form1->close();
}

void TForm1::Button1Click(QObject*) {
    Clipboard& board = clipboard();
    board.look();
    if (board.hasText() || !(board.hasBitmap() || board.hasMetafile())) {
        Application::instance()->messageBox(
            QStringLiteral("画像データをクリップボードにコピーしてください  "), QStringLiteral("TYPE ERROR"),
            QMessageBox::Warning);
        return;
    }
    StagingRun run(Image1, Image2);
    const std::unique_ptr<TJPEGImage> writer = stageClipboard(board, Image1, Image2, TrackBar1->value());
    if (SaveDialog1.execute(this))
        writer->saveToFile(SaveDialog1.fileName);
}

void TForm1::Button3Click(QObject*) {
    if (Timer1->enabled()) {
        Timer1->setEnabled(false);
        Button3->setText(QStringLiteral("OFF"));
    } else {
        Timer1->setEnabled(true);
        Button3->setText(QStringLiteral("ON"));
    }
}

void TForm1::Timer1Timer(QObject*) {
    Clipboard& board = clipboard();
    board.look();
    if (!(board.hasBitmap() || board.hasMetafile()))
        return;
    Timer1->setEnabled(false);
    {
        StagingRun run(Image1, Image2);
        const std::unique_ptr<TJPEGImage> writer = stageClipboard(board, Image1, Image2, TrackBar1->value());
        writeNumbered(*writer);
    }
    board.clear();
    Timer1->setEnabled(true);
}

// Writes the picture under the number in the box, or the first free number after it: an existing file is
// never replaced, also one that appears while the picture is written. The box then shows the next number.
void TForm1::writeNumbered(TJPEGImage& writer) {
    const QString folder = SaveDir, prefix = Edit2->text();
    QString number = Edit1->text();
    for (;;) {
        const QString name = automaticFileName(folder, defaultFolder_, prefix, number);
        try {
            // A taken name is refused before anything is encoded or written.
            writer.saveToFile(name, TJPEGImage::Existing::Keep);
            break;
        } catch (const EFileExists&) {
        }
        const std::optional<QString> next = nextNumberText(number);
        if (!next)
            throw EFileExists(name);
        number = *next;
        Edit1->setText(number);
    }
    Edit1->setText(nextNumberText(number).value_or(number));
}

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
    // Measuring text loads the font database, the largest part of start-up; the window is mapped first
    // and the labels fitted before its first paint.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (QLabel* label : {Label1, Label2, Label3, Label4, Label5})
                fitLabel(label);
        },
        Qt::QueuedConnection);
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
