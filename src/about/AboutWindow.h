#pragma once

#include <QDialog>

namespace ksynth {

// The About window "frmAbout", shown (not modal) from the synthesizer window's About menu.
class AboutWindow final : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
};

}  // namespace ksynth
