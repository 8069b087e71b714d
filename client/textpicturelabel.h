#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

// A label whose plain text is drawn once into a picture, which it then
// copies at each paint. A heal float is drawn anew at every step of its
// fade (its opacity effect draws it into a picture of its own each time),
// and text of its size is drawn glyph by glyph as outlines, too slow for that.
class TextPictureLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture;
    QString drawnText;
};
