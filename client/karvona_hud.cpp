// The HUD: built by hand at absolute pixels of a 1920x1080 screen, scaled to
// the screen (hudscale.h). The order of creation is the stacking order,
// bottom to top.
#include "karvona.h"

#include "elidedlabel.h"
#include "glowshadow.h"
#include "hudscale.h"
#include "matchtypes.h"
#include "picturelabel.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QPixmap>
#include <QSpacerItem>
#include <QStringList>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The HUD's style sheets. A colour with an alpha is written rgba(): Qt 6
// drops a colour given as rgb() with four values, where Qt 4 took the fourth
// as its alpha.
const char* const S1 = "QLabel{font:bold 16px \"微软雅黑\";color:white;background-color:transparent;}";
const char* const S2 = "border-image:url(:/Resources/bg_blue.png);background-color:transparent;";
const char* const S3 = "QLabel{font:Bold 22px \"微软雅黑\";color:rgba(255,255,255,255); background-color:transparent;};";
const char* const S4 = "QLabel{font:Bold 16px \"微软雅黑\";color:rgba(121,205,242,255); background-color:transparent;};";
const char* const S5 = "QLabel{font:Bold 66px \"Arial\";color:rgba(255,255,255,204); background-color:transparent;};";
const char* const S6 = "QLabel{font:Bold 32px \"Arial\";color:rgba(255,255,255,204); background-color:transparent;};";
const char* const S7 = "QLabel{font:Bold 32px \"Arial\";color:rgba(255,255,255,153); background-color:transparent;};";
const char* const S8 = "QProgressBar {border:0px;background-color:transparent;}QProgressBar::chunk {background-image:url(:/Resources/chunk_hp.png);background-repeat:norepeat;background-position: left;}";
const char* const S9 = "font:bold 35px \"Arial\";color:rgba(171,236,71,204);background-color:transparent;";
const char* const S10 = "QLabel{font:bold 25px \"Arial\";background-color:transparent;};";
const char* const S11 = "QLabel{font:Bold 280px \"Arial\";color:rgba(255,10,0,204); background-color:transparent;};";
const char* const S12 = "QProgressBar {border:0px;background-color:transparent;}QProgressBar::chunk {background-image:url(:/Resources/chunk_blue.png);background-repeat:norepeat;background-position: right; }";
const char* const S13 = "QProgressBar {border:0px;background-color:transparent;}QProgressBar::chunk {background-image:url(:/Resources/chunk_red.png);background-repeat:norepeat;background-position: left; }";
const char* const S14 = "font:Bold 18px \"Arial\";background-color:transparent;padding-right:20px;color:red;";
const char* const S15 = "QTextEdit{border-radius:5px;color:yellow;background-color:transparent;}";
const char* const S16 = "background-color:transparent;";
const char* const S17 = "QProgressBar {border:0px solid black;background-image:url(:/Resources/pb_bg.png);background-repeat:norepeat;}"
                        "\t\t\t\t\t\t\t\t\t"
                        "QProgressBar::chunk {background-image:url(:/Resources/pb_bg_chunk.png);background-repeat:norepeat;}";
const char* const S18 = "font:Bold 14px \"微软雅黑\";background-color:transparent;color:red;";
const char* const S19 = "QLabel{font:Bold 280px \"Arial\";color:rgba(255,255,255,255); background-color:transparent;};";

constexpr int kSidePanelWidth = 350;
constexpr int kShadowBlurRadius = 32;
constexpr int kMessagePanelLines = 200;

// Makes the HUD's widgets and layouts with every length in pixels of the
// 1920x1080 design, scaled to the screen. Every widget of the HUD tracks the
// mouse and carries its member's name.
class HudBuilder {
public:
    explicit HudBuilder(const HudScale& scale) : scale(scale) {}

    template <typename Widget>
    Widget* child(QWidget* parent, const char* name) const
    {
        auto* widget = new Widget(parent);
        widget->setObjectName(name);
        widget->setMouseTracking(true);
        return widget;
    }

    QLabel* label(QWidget* parent, const char* name, const char* styleSheet, Qt::Alignment alignment = {},
                  const QString& text = QString()) const
    {
        auto* label = child<QLabel>(parent, name);
        if (styleSheet)
            label->setStyleSheet(scale.sheet(styleSheet));
        if (alignment)
            label->setAlignment(alignment);
        label->setText(text);
        return label;
    }

    // A label that shows names chosen by others (operators, the web server):
    // plain text, shortened with "…" where it is longer than the label.
    QLabel* nameLabel(QWidget* parent, const char* name, Qt::Alignment alignment, int width) const
    {
        auto* nameLabel = child<ElidedLabel>(parent, name);
        nameLabel->setStyleSheet(scale.sheet(S1));
        nameLabel->setAlignment(alignment);
        nameLabel->setFixedWidth(scale.px(width));
        return nameLabel;
    }

    QProgressBar* bar(QWidget* parent, const char* name, const char* styleSheet, int width, int height) const
    {
        auto* bar = child<QProgressBar>(parent, name);
        bar->setFormat(QString());
        bar->setFixedSize(scale.size(width, height));
        bar->setStyleSheet(scale.sheet(styleSheet));
        return bar;
    }

    // spacing < 0: the toolkit's default.
    QVBoxLayout* column(QWidget* panel, int spacing) const
    {
        auto* layout = new QVBoxLayout(panel);
        if (spacing >= 0)
            layout->setSpacing(scale.px(spacing));
        return layout;
    }

    QHBoxLayout* row(QBoxLayout* parent, int spacing, int leftMargin = 0) const
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(scale.px(spacing));
        row->setContentsMargins(scale.px(leftMargin), 0, 0, 0);
        parent->addLayout(row);
        return row;
    }

    void margins(QLayout* layout, int left, int top, int right, int bottom) const
    {
        layout->setContentsMargins(scale.px(left), scale.px(top), scale.px(right), scale.px(bottom));
    }

    void spacer(QBoxLayout* layout, int width, int height, QSizePolicy::Policy horizontal,
                QSizePolicy::Policy vertical) const
    {
        layout->addItem(new QSpacerItem(scale.px(width), scale.px(height), horizontal, vertical));
    }

    const HudScale& scale;
};

// The pictures the HUD switches to while it runs, decoded once at start-up:
// a style sheet finds them decoded in the pixmap cache, and a hit or the
// countdown never waits tens of milliseconds for a full-size picture.
void warmPictureCache(const HudScale& scale)
{
    QStringList pictures{":/Resources/bg_red.png", ":/Resources/bg_blue.png", ":/Resources/blur.png",
                         ":/Resources/warning.png"};
    for (int n = 0; n <= 13; ++n)
        pictures << QString(":/Resources/attack_pos_%1.png").arg(n);
    for (const QString& path : pictures)
        (void)QPixmap(path);
    // The centre label shows these as they are, at the HUD's scale.
    (void)scale.picture(":/Resources/go.png");
    (void)scale.picture(":/Resources/dead.png");
}

} // namespace

void Karvona::buildHud()
{
    warmPictureCache(hud);
    const HudBuilder build(hud);
    // The full-window frame repaints beneath every change of the HUD: drawn
    // once and kept (picturelabel.h), not stretched anew at each repaint.
    backgroundLabel = build.child<PictureLabel>(this, "backgroundLabel");
    backgroundLabel->setPictureStyle(S2);

    hudWidget = build.child<QWidget>(this, "hudWidget");
    hudWidget->setStyleSheet(hud.sheet(S1));
    hudGrid = new QGridLayout(hudWidget);
    hudGrid->setSpacing(0);
    hudGrid->setContentsMargins(0, 0, 0, 0);

    topPanel = build.child<QWidget>(hudWidget, "topPanel");
    topPanel->setMaximumHeight(hud.px(250));
    hudGrid->addWidget(topPanel, 0, 1);
    rightPanel = build.child<QWidget>(hudWidget, "rightPanel");
    rightPanel->setFixedWidth(hud.px(kSidePanelWidth));
    hudGrid->addWidget(rightPanel, 0, 2, 3, 1);
    centerPanel = build.child<QWidget>(hudWidget, "centerPanel");
    centerPanel->setMinimumSize(0, hud.px(371));
    hudGrid->addWidget(centerPanel, 1, 1);
    bottomPanel = build.child<QWidget>(hudWidget, "bottomPanel");
    hudGrid->addWidget(bottomPanel, 2, 1);
    leftPanel = build.child<QWidget>(hudWidget, "leftPanel");
    leftPanel->setFixedWidth(hud.px(kSidePanelWidth));
    hudGrid->addWidget(leftPanel, 0, 0, 3, 1);

    buildLeftPanel();
    buildTopPanel();
    buildCenterPanel();
    buildBottomPanel();
    buildRightPanel();

    ui.centralWidget->resize(size());
    hudWidget->resize(size());

    buildMessagePanel();
    addShadow(warningLabel);
    addShadow(clockLabel);
    addShadow(centerLabel);
    buildHeatWidget();

    overlayLabel = build.label(this, "overlayLabel", nullptr);
    overlayLabel->hide();

    // The overlay fades by its own opacity (picturelabel.h).
    attackAnimation = new QPropertyAnimation(attackOverlay, "opacity", this);
    attackAnimation->setEasingCurve(QEasingCurve::InQuad);
    attackAnimation->setDuration(1000);
    attackAnimation->setStartValue(1.0);
    attackAnimation->setEndValue(0.0);

    countdownLabel = build.label(this, "countdownLabel", S19);
    countdownLabel->setFixedSize(hud.size(200, 300));
    addShadow(countdownLabel);
}

void Karvona::buildLeftPanel()
{
    const HudBuilder build(hud);
    QVBoxLayout* column = build.column(leftPanel, 5);
    build.margins(column, 10, 20, 0, 10);
    buildTeammatePanel();
    build.spacer(column, 20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);

    QHBoxLayout* nameRow = build.row(column, 10, 10);
    ownNameLabel = build.label(leftPanel, "ownNameLabel", S3);
    ownNameLabel->setTextFormat(Qt::PlainText);
    nameRow->addWidget(ownNameLabel);
    ownTypeLabel = build.label(leftPanel, "ownTypeLabel", S4, Qt::AlignBottom);
    nameRow->addWidget(ownTypeLabel);
    build.spacer(nameRow, 40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);

    build.spacer(column, 40, 5, QSizePolicy::Minimum, QSizePolicy::Fixed);

    QHBoxLayout* hpRow = build.row(column, 0, 60);
    hpValueLabel = build.label(leftPanel, "hpValueLabel", S5, Qt::AlignRight | Qt::AlignVCenter, "0");
    // 54 high (the row centres it as it did at 50): the 66 px digits and
    // the round bottoms of "0" and "5" below their baseline need it.
    hpValueLabel->setFixedSize(hud.size(162, 54));
    hpRow->addWidget(hpValueLabel);
    hpMaxLabel = build.label(leftPanel, "hpMaxLabel", S6, Qt::AlignBottom, "/1000");
    hpMaxLabel->setFixedHeight(hud.px(60));
    hpRow->addWidget(hpMaxLabel);

    QHBoxLayout* barRow = build.row(column, 0, 45);
    hpBar = build.bar(leftPanel, "hpBar", S8, 285, 18);
    barRow->addWidget(hpBar);

    build.spacer(column, 20, 31, QSizePolicy::Minimum, QSizePolicy::Fixed);

    ownNumberLabel = build.label(leftPanel, "ownNumberLabel", S7);
    ownNumberLabel->setFixedWidth(hud.px(20));
}

void Karvona::buildTopPanel()
{
    const HudBuilder build(hud);
    QVBoxLayout* column = build.column(topPanel, 0);
    build.spacer(column, 20, 25, QSizePolicy::Minimum, QSizePolicy::Fixed);
    clockLabel = build.label(topPanel, "clockLabel", S9, Qt::AlignCenter, "05:00");
    // As wide as its text, in the middle: its glow is blurred anew every
    // second and need not span the panel.
    column->addWidget(clockLabel, 0, Qt::AlignHCenter);
    build.spacer(column, 20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    warningLabel = build.label(topPanel, "warningLabel", S10, Qt::AlignCenter);
    warningLabel->setWordWrap(true);
    column->addWidget(warningLabel);
}

void Karvona::buildCenterPanel()
{
    const HudBuilder build(hud);
    QVBoxLayout* column = build.column(centerPanel, -1);
    centerLabel = build.label(centerPanel, "centerLabel", S11, Qt::AlignCenter);
    centerLabel->setMinimumHeight(hud.px(530));
    column->addWidget(centerLabel);
    build.spacer(column, 20, 518, QSizePolicy::Minimum, QSizePolicy::Expanding);
    attackOverlay = build.child<PictureLabel>(centerPanel, "attackOverlay");
    attackOverlay->setAlignment(Qt::AlignCenter);
    centerPanel->installEventFilter(this);
}

void Karvona::buildBottomPanel()
{
    const HudBuilder build(hud);
    QVBoxLayout* column = build.column(bottomPanel, 10);
    build.margins(column, 10, 0, 10, 18);

    QHBoxLayout* names = build.row(column, 20);
    build.spacer(names, 40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    blueDrawLabel = build.nameLabel(bottomPanel, "blueDrawLabel", Qt::AlignRight, 100);
    names->addWidget(blueDrawLabel);
    blueNameLabel = build.nameLabel(bottomPanel, "blueNameLabel", Qt::AlignLeft, 220);
    names->addWidget(blueNameLabel);
    build.spacer(names, 200, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    redNameLabel = build.nameLabel(bottomPanel, "redNameLabel", Qt::AlignRight, 220);
    names->addWidget(redNameLabel);
    redDrawLabel = build.nameLabel(bottomPanel, "redDrawLabel", Qt::AlignLeft, 100);
    names->addWidget(redDrawLabel);
    build.spacer(names, 40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);

    // Blue holds the left half and fills towards the centre of the screen.
    QHBoxLayout* bars = build.row(column, 152);
    const int baseMax = maxHpForType(ROBOT_TYPE_BASE);
    blueBaseBar = build.bar(bottomPanel, "blueBaseBar", S12, 461, 26);
    blueBaseBar->setInvertedAppearance(true);
    redBaseBar = build.bar(bottomPanel, "redBaseBar", S13, 461, 26);
    for (QProgressBar* bar : {blueBaseBar, redBaseBar}) {
        bar->setRange(0, baseMax);
        bar->setValue(0);
        bar->setAlignment(Qt::AlignCenter);
        bars->addWidget(bar);
    }
}

void Karvona::buildRightPanel()
{
    const HudBuilder build(hud);
    QVBoxLayout* column = build.column(rightPanel, 0);
    column->setContentsMargins(0, 0, 0, 0);
    minimapFrame = build.label(this, "minimapFrame", nullptr);
    minimapFrame->setFixedSize(hud.size(358, 176));
    build.spacer(column, 20, 50, QSizePolicy::Minimum, QSizePolicy::Fixed);
    QLabel** infoLabels[] = {&infoLabel1, &weakpointLabel, &debugLabel, &infoLabel4, &infoLabel5};
    const char* names[] = {"infoLabel1", "weakpointLabel", "debugLabel", "infoLabel4", "infoLabel5"};
    for (int i = 0; i < 5; ++i) {
        QLabel* label = build.label(rightPanel, names[i], S14, Qt::AlignRight);
        label->setMaximumWidth(hud.px(kSidePanelWidth));
        column->addWidget(label);
        *infoLabels[i] = label;
    }
    build.spacer(column, 20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

void Karvona::buildMessagePanel()
{
    messagePanel = HudBuilder(hud).child<QTextEdit>(hudWidget, "messagePanel");
    messagePanel->setEnabled(false);
    messagePanel->setFixedSize(hud.size(300, 228));
    messagePanel->setFrameShape(QFrame::StyledPanel);
    messagePanel->setFrameShadow(QFrame::Plain);
    messagePanel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    messagePanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    messagePanel->setUndoRedoEnabled(false);
    messagePanel->setReadOnly(true);
    messagePanel->setStyleSheet(hud.sheet(S15));
    // Its most recent lines: a flood of console texts costs neither memory
    // nor ever longer layouts.
    messagePanel->document()->setMaximumBlockCount(kMessagePanelLines);
    // Its text is in the toolkit's own font: scaled like the rest.
    QFont font = messagePanel->font();
    font.setPointSizeF(font.pointSizeF() * hud.factor());
    messagePanel->setFont(font);
}

void Karvona::buildHeatWidget()
{
    const HudBuilder build(hud);
    heatWidget = build.child<QWidget>(hudWidget, "heatWidget");
    heatWidget->setFixedSize(hud.size(270, 65));
    heatWidget->setStyleSheet(S16);
    // Margins and spacing small enough for the label's whole line height
    // below the bar, inside the widget's 65 pixels.
    auto* column = new QVBoxLayout(heatWidget);
    column->setContentsMargins(hud.px(5), hud.px(4), hud.px(5), hud.px(4));
    column->setSpacing(hud.px(4));
    heatBar = build.bar(heatWidget, "heatBar", S17, 260, 30);
    heatBar->setRange(0, 100);
    heatBar->hide();
    column->addWidget(heatBar);
    heatLabel = build.label(heatWidget, "heatLabel", S18, Qt::AlignCenter);
    column->addWidget(heatLabel);
}

// The centre label and the hit overlay follow the centre panel. The grid
// sets the panel's size only once it has laid itself out, which may come
// after the window's resize; the panel's own resizes are followed too.
void Karvona::fitCenterPanel()
{
    centerLabel->setFixedHeight(centerPanel->height() - hud.px(20));
    attackOverlay->resize(centerPanel->size());
}

bool Karvona::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == centerPanel && event->type() == QEvent::Resize)
        fitCenterPanel();
    return QMainWindow::eventFilter(watched, event);
}

void Karvona::addShadow(QLabel* widget)
{
    auto* glow = new GlowShadow(widget, this);
    glow->setOffset(0, 0);
    glow->setColor(Qt::white);
    glow->setBlurRadius(hud.px(kShadowBlurRadius));
    widget->setGraphicsEffect(glow);
}

void Karvona::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event)  // the window's current size counts, not the event's
    ui.centralWidget->resize(size());
    hudWidget->resize(size());
    fitCenterPanel();
    backgroundLabel->resize(size());
    overlayLabel->resize(size());
    minimapFrame->move(hud.point(1552, 874));
    heatWidget->move(hud.point(825, 900));
}
