/*
 * Implements the recording fakes. Each call appends its arguments to public lists in call order.
 * The scripted dialogs answer from queues popped at the front, so a test fills the queues before
 * acting and reads the lists afterward. wholeSamples polls a stream until it is complete.
 */
#include "Fakes.h"

#include <chrono>
#include <thread>

namespace ksynth::testing {

std::optional<std::vector<std::uint8_t>> wholeSamples(const PcmStream& stream) {
    // The deadline is taken once, so the whole wait stays within ten seconds however often the
    // loop sleeps. A stream that never completes yields nullopt instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stream.complete()) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::vector<std::uint8_t>(stream.samples(), stream.samples() + stream.length());
}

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
    // An empty queue answers No, so a test that scripts no answers declines every question.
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
    // The arguments are recorded before this check, so cancelled dialogs are still recorded. An
    // empty queued name stands for cancelling, which lets a test cancel one dialog and answer the
    // next.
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
