#pragma once

#include <QLabel>
#include <QPixmap>

// A label that shows its style sheet's picture (background and border image)
// and nothing else, drawn once for its size and style and then reused (kept
// in the pixmap cache, so that a picture shown before is drawn at once). The
// hit overlay fades through an opacity effect, which has its widget draw
// itself anew for every frame of the fade; drawing the picture means scaling
// a full-size image to the label each time, more than a frame allows.
class PictureLabel : public QLabel
{
public:
    explicit PictureLabel(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap picture;
};
