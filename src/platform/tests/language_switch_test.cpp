#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <memory>

#include "platform/LanguageSwitch.h"
#include "testing/TestLanguage.h"

namespace ksynth {
namespace {

using text::Language;

// The texts of a text box's own context menu, which Qt writes.
QStringList contextMenuTexts() {
    QLineEdit box;
    const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        // Without the shortcut that follows a tab.
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

// A window that counts the language changes it is told of.
class CountingWindow final : public QWidget {
public:
    int changes = 0;

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) ++changes;
        QWidget::changeEvent(event);
    }
};

// Each test leaves Qt's texts English, as the other tests expect them.
class LanguageSwitchTest : public ::testing::Test {
protected:
    ~LanguageSwitchTest() override {
        useQtLanguage(Language::English);
        testing::useTestLanguage();
    }
};

TEST_F(LanguageSwitchTest, QtsOwnTextsAreJapaneseOnlyWhileJapaneseIsChosen) {
    const QStringList english = contextMenuTexts();
    ASSERT_TRUE(english.contains("&Copy")) << english.join(", ").toStdString();

    ASSERT_TRUE(useQtLanguage(Language::Japanese));
    const QStringList japanese = contextMenuTexts();
    EXPECT_TRUE(japanese.contains("コピー(&C)")) << japanese.join(", ").toStdString();
    // Chosen twice, it is still taken away by one choice of English.
    ASSERT_TRUE(useQtLanguage(Language::Japanese));

    ASSERT_TRUE(useQtLanguage(Language::English));
    EXPECT_EQ(contextMenuTexts(), english);
}

TEST_F(LanguageSwitchTest, SwitchingTellsEveryWindowOnceMessagesRunEvenWhenQtsTextsStayTheSame) {
    CountingWindow window;
    window.show();
    QCoreApplication::processEvents();
    for (Language language : {Language::English, Language::English, Language::Japanese}) {
        const int before = window.changes;
        switchWindowsLanguage(language);
        QCoreApplication::processEvents();
        EXPECT_EQ(text::currentLanguage(), language);
        EXPECT_GE(window.changes, before + 1);
    }
    EXPECT_TRUE(contextMenuTexts().contains("コピー(&C)"));
}

}  // namespace
}  // namespace ksynth
