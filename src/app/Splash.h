#pragma once

#include <QWidget>

namespace ksynth {

// The splash window "startup": 325 x 205 pixels, no title bar, light grey, centred on the
// screen, showing the 320 x 200 picture at its top left. It takes no input.
class Splash final : public QWidget {
    Q_OBJECT
public:
    explicit Splash(const QString& picturePath);
};

}  // namespace ksynth
