#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "platform/Desktop.h"

namespace ksynth {
namespace {

// What a message box showed: where it lay, the screen's area for windows, and its text.
struct ShownBox {
    QRect outer;
    QRect available;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool textFits = false;  // the label is as wide and as high as its text needs
};

// Shows `text` through the desktop's dialogs and answers the box once it is up.
ShownBox showAndAnswer(const QString& text) {
    ShownBox shown;
    QTimer::singleShot(0, [&shown] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible()) continue;
            const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            shown = {box->frameGeometry(), box->screen()->availableGeometry(), label->text(),
                     label->textFormat(),
                     label->minimumSizeHint().width() <= label->width() &&
                         label->heightForWidth(label->width()) <= label->height()};
            box->accept();
        }
    });
    DesktopDialogs().showMessage(nullptr, text, {});
    return shown;
}

const QString kHeading = "ファイルを読めません。";
const QString kReason = "8ビットモノラルのＷＡＶファイルではありません。";

TEST(ShowMessage, WrapsALongPathWholeAndKeepsTheBoxOnTheScreen) {
    const QString path = "/home/user/" + QString("very_long_folder_name_").repeated(12) + "/" +
                         QString("sound_").repeated(20) + ".wav";
    const QString text = kHeading + "\n" + path + "\n" + kReason;
    ShownBox shown = showAndAnswer(text);
    EXPECT_TRUE(shown.available.contains(shown.outer))
        << "box " << shown.outer.width() << " wide in " << shown.available.width();
    EXPECT_TRUE(shown.textFits);
    // Only places where a line may break were added.
    EXPECT_EQ(shown.text.remove(QChar(0x200B)), text);
}

TEST(ShowMessage, ShortensAPathTooLongForTheScreenInItsMiddle) {
    const QString path = "/home/user/" + QString("very_long_folder_name/").repeated(200) + "x.wav";
    ShownBox shown = showAndAnswer(kHeading + "\n" + path + "\n" + kReason);
    EXPECT_TRUE(shown.available.contains(shown.outer))
        << "box " << shown.outer.height() << " high in " << shown.available.height();
    EXPECT_TRUE(shown.textFits);
    const QStringList lines = shown.text.remove(QChar(0x200B)).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], kHeading);
    EXPECT_TRUE(lines[1].startsWith("/home/user/very_long")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QChar(0x2026)));
    EXPECT_TRUE(lines[1].endsWith("name/x.wav")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], kReason);
}

TEST(ShowMessage, LeavesAMessageThatFitsAsItIs) {
    const QString text = "８ビットモノラルのＷＡＶファイルに対応";
    ShownBox shown = showAndAnswer(text);
    EXPECT_EQ(shown.text, text);
    EXPECT_TRUE(shown.available.contains(shown.outer));
    // A name that looks like markup shows as it is written.
    EXPECT_EQ(showAndAnswer("<b>a.wav</b>").format, Qt::PlainText);
}

}  // namespace
}  // namespace ksynth
