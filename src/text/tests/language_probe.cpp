// Exits with 10 when a program that sets no language speaks English, 11 when it speaks
// Japanese, and translates a text on the way, as such a program would.
#include "text/Translation.h"

int main() {
    const bool japanese =
        ksynth::text::translated("Cannot save the file.") != "Cannot save the file.";
    const bool saysJapanese = ksynth::text::currentLanguage() == ksynth::text::Language::Japanese;
    if (japanese != saysJapanese) return 1;
    return japanese ? 11 : 10;
}
