#pragma once

#include <QWidget>

namespace ksynth {

// The splash window "startup": 325 x 205 pixels in a fixed, raised dialog frame without a title
// bar, light grey, centred on the screen, showing the 320 x 200 picture at the top left inside
// the frame. It takes no input, stays out of the task bar and does not stay above other
// programs' windows.
class Splash final : public QWidget {
    Q_OBJECT
public:
    explicit Splash(const QString& picturePath);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ksynth
