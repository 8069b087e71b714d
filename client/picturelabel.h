#pragma once

#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>

// A label that shows a style sheet's picture (background and border image)
// and nothing else, at an opacity of its own: the hit overlay fades by it.
// Each picture is drawn once for the label's size and kept (the hit overlay
// goes back to the same few pictures again and again). Only the part of the
// label that the picture covers (what it does not leave transparent) is
// drawn, and repainted when the opacity changes; when the picture changes,
// the parts that the old and the new one cover. The style sheet is drawn
// through a stand-in label that is never shown: applied to this label, it
// would set its font and palette again and so repaint all of it, mostly
// transparent, at every new picture, as a graphics effect would at every
// step of a fade.
class PictureLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    explicit PictureLabel(QWidget* parent = nullptr);

    qreal opacity() const { return pictureOpacity; }
    void setOpacity(qreal opacity);
    // The style sheet whose picture the label shows.
    QString pictureStyle() const { return sheet; }
    void setPictureStyle(const QString& styleSheet);
    // What the picture covers, in the label's coordinates (in tiles of a
    // few pixels); empty while it has no picture.
    QRegion pictureRegion();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawPicture();

    struct Drawn {
        QPixmap picture;
        QRegion covered;
    };

    QString sheet;
    QLabel stamp;   // carries the style sheet while a picture is drawn
    QHash<QString, Drawn> drawn;   // by style sheet, at drawnSize
    QSize drawnSize;
    QPixmap picture;               // the shown one
    QRegion covered;
    qreal pictureOpacity = 1.0;
};
