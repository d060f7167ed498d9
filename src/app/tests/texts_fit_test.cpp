#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "about/AboutWindow.h"
#include "sequencer/SequencerWindow.h"
#include "synth/ExtensionPanel.h"
#include "synth/SynthesizerWindow.h"
#include "testing/Fakes.h"
#include "testing/ProgramWindows.h"
#include "testing/TemporaryFolder.h"
#include "testing/WindowChecks.h"
#include "testing/WindowsLanguageForTest.h"

// Every text the windows show fits the place its window gives it, in each language the windows
// speak: the windows keep their designed sizes whatever the language, so a longer text must
// never push a caption out of its box, a title off the menu bar or a window's name out of its
// title bar.
namespace ksynth {
namespace {

using text::Language;

const char* nameOf(Language language) {
    return language == Language::English ? "English" : "Japanese";
}

// The window a control, a menu or an item belongs to: a menu's own popup is a window of its
// own, and the sequencer window is a child of the synthesizer window.
const QWidget* ownerOf(const QObject& part) {
    const QObject* owner = part.parent();
    while (owner && (!owner->isWidgetType() || qobject_cast<const QMenu*>(owner))) {
        owner = owner->parent();
    }
    return owner ? static_cast<const QWidget*>(owner)->window() : nullptr;
}

std::string described(const QString& control, const QString& text) {
    return QString("%1 \"%2\"").arg(control, text).toStdString();
}

// The titles of `bar` that do not fit in one row across it when it is `width` pixels wide,
// measured in the bar's font as QMenuBar lays its titles out; a title beyond the row would hide
// behind the bar's overflow arrow.
void checkMenuBar(const QMenuBar& bar, int width, std::vector<std::string>& faults) {
    const QStyle* style = bar.style();
    const int edge = style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, &bar) +
                     style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, &bar);
    const int spacing = style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, &bar);
    int right = edge;
    for (const QAction* title : bar.actions()) {
        if (!title->isVisible()) continue;
        QStyleOptionMenuItem option;
        option.initFrom(&bar);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.text = title->text();
        const QSize text = bar.fontMetrics().size(Qt::TextShowMnemonic, title->text());
        // Each title lies a spacing right of the one before, the first of the bar's edge.
        right +=
            spacing + style->sizeFromContents(QStyle::CT_MenuBarItem, &option, text, &bar).width();
        if (right > width - edge) faults.push_back(described("menu bar", title->text()));
    }
}

// The item of `menu` as it shows: its text, then its first shortcut after a tab.
QString itemText(const QAction& item) {
    const QKeySequence shortcut = item.shortcut();
    return shortcut.isEmpty() ? item.text()
                              : item.text() + '\t' + shortcut.toString(QKeySequence::NativeText);
}

// `menu` fits when it shows whole on `screen` beside the menus it opens from, as a submenu opens
// beside its menu; a menu that does not is named by its widest item (text and shortcut, in the
// menu's font).
void checkMenu(const QMenu& menu, const QRect& screen, std::vector<std::string>& faults) {
    const QSize size = menu.sizeHint();
    int width = size.width();
    for (auto* opener = qobject_cast<const QMenu*>(menu.parent()); opener;
         opener = qobject_cast<const QMenu*>(opener->parent())) {
        width += opener->sizeHint().width();
    }
    if (width <= screen.width() && size.height() <= screen.height()) return;
    const QFontMetrics metrics(menu.font());
    QString widest;
    for (const QAction* item : menu.actions()) {
        if (item->isSeparator() || !item->isVisible()) continue;
        const int flags = Qt::TextShowMnemonic | Qt::TextExpandTabs;
        if (metrics.size(flags, itemText(*item)).width() > metrics.size(flags, widest).width()) {
            widest = itemText(*item);
        }
    }
    faults.push_back(QString("%1 menu (%2 x %3 pixels) \"%4\"")
                         .arg(menu.title())
                         .arg(size.width())
                         .arg(size.height())
                         .arg(widest)
                         .toStdString());
}

// The window's name fits the label of a title bar as wide as the window, beside the buttons its
// flags give it, in the desktop's title font.
void checkWindowTitle(const QWidget& window, std::vector<std::string>& faults) {
    const QStyle* style = window.style();
    QStyleOptionTitleBar option;
    option.initFrom(&window);
    option.text = window.windowTitle();
    option.titleBarFlags = window.windowFlags();
    option.subControls = QStyle::SC_All;
    option.rect = QRect(0, 0, window.width(),
                        style->pixelMetric(QStyle::PM_TitleBarHeight, &option, &window));
    const QRect label =
        style->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, &window);
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    if (metrics.horizontalAdvance(option.text) > label.width()) {
        faults.push_back(described("title bar", option.text));
    }
}

// Each item of each list of `window` that does not fit the list as it shows it when chosen. The
// list is left with its own item chosen again.
void checkListItems(QWidget& window, std::vector<std::string>& faults) {
    for (QComboBox* list : window.findChildren<QComboBox*>()) {
        const std::string prefix = list->objectName().toStdString() + " \"";
        const int chosen = list->currentIndex();
        for (int item = 0; item < list->count(); ++item) {
            list->setCurrentIndex(item);
            std::vector<std::string> clipped = testing::clippedCaptions(window);
            std::copy_if(clipped.begin(), clipped.end(), std::back_inserter(faults),
                         [&](const std::string& fault) {
                             return fault.starts_with(prefix) &&
                                    std::find(faults.begin(), faults.end(), fault) == faults.end();
                         });
        }
        list->setCurrentIndex(chosen);
    }
}

// Every text of `window` that does not fit, `width` being its designed width, sorted: its
// captions (labels, buttons, check and option boxes beside their indicators, frame titles, text
// boxes), every item of each of its lists, its menu bar, each of its menus, and its title.
std::vector<std::string> textsThatDoNotFit(QWidget& window, int width) {
    std::vector<std::string> faults = testing::clippedCaptions(window);
    checkListItems(window, faults);
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        if (bar->window() == &window) checkMenuBar(*bar, width, faults);
    }
    const QRect screen = window.screen()->availableGeometry();
    for (const QMenu* menu : window.findChildren<QMenu*>()) {
        if (ownerOf(*menu) == &window) checkMenu(*menu, screen, faults);
    }
    checkWindowTitle(window, faults);
    std::sort(faults.begin(), faults.end());
    return faults;
}

// The windows as the program makes them, with stand-ins for what lies outside them, in a folder
// of their own.
struct Windows {
    testing::TemporaryFolder folder;
    testing::ProgramWindows program{folder.path().string() + "/"};
    std::unique_ptr<SynthesizerWindow>& synthesizer = program.synthesizer;
    std::unique_ptr<SequencerWindow>& sequencer = program.sequencer;
    std::unique_ptr<AboutWindow>& about = program.about;
    std::unique_ptr<view::SoundViewWindow>& soundView = program.soundView;
};

void click(QWidget& window, const char* name) {
    auto* button = window.findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

void trigger(QWidget& window, const char* name) {
    for (QAction* item : window.findChildren<QAction*>(name)) {
        if (ownerOf(*item) == &window) return item->trigger();
    }
    ADD_FAILURE() << "no item " << name;
}

struct WindowCase {
    const char* name;
    std::function<QWidget&(Windows&)> window;
    int width;  // designed, in pixels
    // Brings the texts the window shows only later: Undo and Redo naming the longest steps.
    std::function<void(QWidget&)> showLongestTexts;
    // What does not fit by the design itself: in every language, and in Japanese only.
    std::vector<std::string> designed;
    std::vector<std::string> designedInJapanese = {};

    // What does not fit by the design in `language`, sorted.
    std::vector<std::string> designedIn(Language language) const {
        std::vector<std::string> faults = designed;
        if (language == Language::Japanese) {
            faults.insert(faults.end(), designedInJapanese.begin(), designedInJapanese.end());
        }
        std::sort(faults.begin(), faults.end());
        return faults;
    }
};

TEST(TextsFit, EveryTextOfEveryWindowFitsItsPlaceInEachLanguageOpenedInItOrSwitchedTo) {
    const std::vector<WindowCase> windows = {
        {"synthesizer",
         [](Windows& all) -> QWidget& { return *all.synthesizer; },
         281,
         [](QWidget& window) {
             click(window, "Command1");  // Make: the busy sign and the time it took
             click(window, "Option1(0)");
             click(window, "Option1(1)");
             trigger(window, "Undo");  // Undo and Redo "Sample rate"
         },
         {},
         // The designed name of a preset, wider than the list in the Japanese font.
         {"Combo1 \"ウニャウニャ\""}},
        {"sequencer",
         [](Windows& all) -> QWidget& { return *all.sequencer; },
         377,
         [](QWidget& window) {
             click(window, "Command6");
             click(window, "Command5");
             trigger(window, "Undo");  // Undo "Random lengths", Redo "Random pitches"
         },
         // The random buttons beyond the client area carry placeholder captions wider than
         // their designed boxes.
         {"Command6 \"Command6\"", "Command5 \"Command5\""}},
        {"About", [](Windows& all) -> QWidget& { return *all.about; }, 382, [](QWidget&) {}, {}},
        {"sound view",
         [](Windows& all) -> QWidget& { return *all.soundView; },
         640,
         [](QWidget& window) {
             // The description of a tone made, and the spectrum's name.
             auto& synthesizer = *window.parentWidget();
             click(synthesizer, "Command1");
             trigger(synthesizer, "SoundView");
             EXPECT_TRUE(QTest::qWaitFor([&] {
                 return static_cast<view::SoundViewWindow&>(window).view().sound() != nullptr;
             }));
             trigger(window, "Spectrum");
         },
         {}},
        {"extension panel",
         [](Windows& all) -> QWidget& {
             return *all.synthesizer->findChild<ExtensionPanel*>("ExtensionPanel");
         },
         281,
         [](QWidget&) {},
         {}},
    };
    for (Language language : {Language::Japanese, Language::English}) {
        const Language other =
            language == Language::English ? Language::Japanese : Language::English;
        for (bool switched : {false, true}) {
            // Windows made in one language and told to speak another set every text again.
            const testing::WindowsLanguageForTest made(switched ? other : language);
            Windows all;
            const testing::WindowsLanguageForTest speaking(language);
            QCoreApplication::processEvents();
            ASSERT_EQ(all.about->windowTitle(),
                      language == Language::English ? "About ksynth" : "ksynthのﾊﾞｰｼﾞｮﾝ情報");
            for (const WindowCase& tried : windows) {
                SCOPED_TRACE(std::string(tried.name) + " window in " + nameOf(language) +
                             (switched ? ", switched to" : ", opened in"));
                QWidget& window = tried.window(all);
                window.show();
                tried.showLongestTexts(window);
                EXPECT_EQ(window.width(), tried.width);
                EXPECT_EQ(textsThatDoNotFit(window, tried.width), tried.designedIn(language));
            }
        }
    }
}

}  // namespace
}  // namespace ksynth
