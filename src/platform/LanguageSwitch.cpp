#include "LanguageSwitch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ksynth {
namespace {

// Qt's Japanese translation, loaded once, installed while the windows speak Japanese.
struct QtJapanese {
    QTranslator translator;
    bool installed = false;
};

QtJapanese& qtJapanese() {
    static QtJapanese japanese;
    return japanese;
}

}  // namespace

bool useQtLanguage(text::Language language) {
    QtJapanese& japanese = qtJapanese();
    if (language != text::Language::Japanese) {
        if (japanese.installed) QCoreApplication::removeTranslator(&japanese.translator);
        japanese.installed = false;
        return true;
    }
    if (japanese.installed) return true;
    if (japanese.translator.isEmpty() &&
        !japanese.translator.load(QLocale(QLocale::Japanese), "qtbase", "_",
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    japanese.installed = QCoreApplication::installTranslator(&japanese.translator);
    return japanese.installed;
}

void switchWindowsLanguage(text::Language language) {
    text::setLanguage(language);
    useQtLanguage(language);
    // Qt tells the windows only when its own translation comes or goes; the program's texts
    // change also when it does not (no translation of Qt's installed, or none to remove).
    QEvent changed(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &changed);
}

}  // namespace ksynth
