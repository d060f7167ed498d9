#pragma once

#include "text/Translation.h"

// The windows' language: the program's texts and Qt's own (the buttons of its dialogs, its file
// dialog, a text box's context menu), switched together, at start and by the Language menu.
namespace ksynth {

// Qt's own texts in `language`: Qt's Japanese translation, from the folder of the system's Qt
// translations (Debian's qt6-translations-l10n), for Japanese; none, so Qt's English, for
// English. False when Japanese is asked for and that translation cannot be loaded: Qt's texts
// are then English. Needs the application; installing or removing the translation sends every
// window QEvent::LanguageChange.
bool useQtLanguage(text::Language language);

// Makes `language` the windows' language at once: the program's texts (text::setLanguage) and
// Qt's own (useQtLanguage), and sends every window QEvent::LanguageChange (posted: it arrives
// when the message loop next runs), on which each sets its texts again. Needs the application.
void switchWindowsLanguage(text::Language language);

}  // namespace ksynth
