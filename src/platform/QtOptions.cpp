/*
 * Decides, without Qt, whether a command-line word is one of the options Qt's application object
 * keeps for itself, by comparing the word after its leading dash or two against a fixed table of
 * names. Each table entry says whether the option takes the next word as its value and whether it
 * also accepts a value joined with '='.
 */
#include "QtOptions.h"

#include <array>

namespace ksynth {
namespace {

struct QtOption {
    std::string_view name;
    bool takesValue;
    bool takesJoinedValue;  // also as -name=value
};

// As Qt 6 takes them; X11's own (display to dograb) on that platform only.
constexpr std::array<QtOption, 23> kQtOptions = {{
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"session", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"qmljsdebugger", true, true},
    {"reverse", false, false},
    {"widgetcount", false, false},
    {"testability", false, false},
    {"qdebug", false, false},
    {"display", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"nograb", false, false},
    {"dograb", false, false},
}};

}  // namespace

QtOptionKind qtOptionKind(std::string_view word) {
    if (!word.starts_with('-')) return QtOptionKind::None;
    // Qt reads "--name" as "-name".
    word.remove_prefix(word.starts_with("--") ? 2 : 1);
    // The '=' is found once for all entries. A name that only takes a separate value, such as
    // "-platform=xcb", matches no entry and is None, while "--style=fusion" matches "style" by its
    // part before '=' and is Alone.
    const std::size_t equals = word.find('=');
    for (const QtOption& option : kQtOptions) {
        if (word == option.name) {
            return option.takesValue ? QtOptionKind::ValueFollows : QtOptionKind::Alone;
        }
        if (equals != std::string_view::npos && option.takesJoinedValue &&
            word.substr(0, equals) == option.name) {
            return QtOptionKind::Alone;
        }
    }
    return QtOptionKind::None;
}

}  // namespace ksynth
