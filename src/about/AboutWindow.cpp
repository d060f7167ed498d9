#include "AboutWindow.h"

#include "platform/Controls.h"

namespace ksynth {

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("ksynthのﾊﾞｰｼﾞｮﾝ情報");
    setFixedSize(pixels(5730), pixels(3555));
}

}  // namespace ksynth
