#pragma once

#include <QAbstractButton>
#include <QIcon>

class QPainter;

namespace pelorin::ui {

// The picture button (rbb...): a picture, optionally with a caption under or
// beside it, on a face that lightens under the pointer and darkens when
// pressed or checked.
class TplPictureButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Face {
        Flat,  // window and title-bar buttons: no face until hovered
        Page,  // the big view buttons of the top bar: picture over caption
        Plain, // OK, Cancel and the member buttons: raised light face
    };
    TplPictureButton(Face face, const QIcon& picture, const QString& caption, QWidget* parent);

    QSize sizeHint() const override;

    // Free for the owner's use, like the Tag of the original controls.
    int Tag = 0;

    // Shown pressed without being pressed: the page button of the page in
    // front.
    void SetLatched(bool latched);
    bool IsLatched() const { return Latched; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PaintFocus(QPainter& p, const QColor& color) const;

    Face Kind;
    bool Hovered = false;
    bool Latched = false;
};

} // namespace pelorin::ui
