#pragma once

#include <QLabel>

// A label for texts that come from outside, such as the web server's team
// names and stages: always plain text; a text longer than the label is
// shortened with "…" and shown whole in a tool tip on hover. With word wrap
// it keeps as many lines as fit, the last one shortened.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as it is drawn: the whole text when it fits.
    QString shownText() const { return layOut().text; }
    bool isElided() const { return layOut().elided; }

    // Any width: a layout may give the label less than its text needs.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shown {
        QString text;  // lines joined by "\n"
        bool elided;
    };
    Shown layOut() const;
    QRect textArea() const;
};
