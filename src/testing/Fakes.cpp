#include "Fakes.h"

namespace ksynth::testing {

bool RecordingShell::open(QWidget* owner, const QString& target) {
    opened.append(target);
    owners.push_back(owner);
    return opens;
}

void ScriptedDialogs::showMessage(QWidget*, const QString& text, const QString& title) {
    messages.append(text);
    messageTitles.append(title);
}

bool ScriptedDialogs::askYesNo(QWidget*, const QString& text, const QString& title) {
    questions.append(text);
    questionTitles.append(title);
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::saveFileName(QWidget*, const QString& proposedName,
                                                     const QString& startFolder,
                                                     bool confirmOverwrite, const QString& filter) {
    proposedNames.append(proposedName);
    startFolders.append(startFolder);
    overwriteConfirmed.push_back(confirmOverwrite);
    saveFilters.append(filter);
    if (chosenFiles.empty()) return std::nullopt;
    QString chosen = chosenFiles.front();
    chosenFiles.pop_front();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

std::optional<QString> ScriptedDialogs::openFileName(QWidget*, const QString& startFolder,
                                                     const QString& filter) {
    openFolders.append(startFolder);
    openFilters.append(filter);
    if (filesToOpen.empty()) return std::nullopt;
    QString chosen = filesToOpen.front();
    filesToOpen.pop_front();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

}  // namespace ksynth::testing
