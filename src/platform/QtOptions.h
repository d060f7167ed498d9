#pragma once

#include <string_view>

// The options that Qt's application object takes out of a program's arguments for itself (with
// the X11 platform: those of the application, of the window system's plugin and of the widgets),
// known without Qt, so that the command can pass them on to the windows program and a second
// start can leave them out of the files it hands over.
namespace ksynth {

enum class QtOptionKind {
    None,          // not one of Qt's options
    Alone,         // "-reverse", "-style=fusion": the word is the whole option
    ValueFollows,  // "-style", "--platform": the next word is its value
};

// What `word` is to Qt: one of its options with one dash or two, taking a value from the next
// word or not. A word that does not start with '-' is None.
QtOptionKind qtOptionKind(std::string_view word);

}  // namespace ksynth
