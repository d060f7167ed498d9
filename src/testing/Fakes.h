#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/SoundPlayer.h"

namespace ksynth::testing {

// Remembers every path and every stream it was asked to play, each kind in order, and keeps
// every stream.
class RecordingSoundPlayer final : public SoundPlayer {
public:
    void play(const std::string& path) override { played.push_back(path); }
    void playStream(std::shared_ptr<const PcmStream> stream) override {
        readyWhenStreamed.push_back(stream ? stream->readyCount() : 0);
        streamed.push_back(std::move(stream));
    }
    std::size_t deviceBufferFrames(std::int32_t) const override { return bufferFrames; }
    // What `position` holds, with the count of plays so far as its sound.
    PlayedPosition playedPosition() const override {
        PlayedPosition at = position;
        at.sound = played.size() + streamed.size();
        return at;
    }

    std::vector<std::string> played;
    std::vector<std::shared_ptr<const PcmStream>> streamed;
    std::vector<std::size_t> readyWhenStreamed;  // samples of each stream ready when handed over
    std::size_t bufferFrames = 512;              // what deviceBufferFrames answers
    PlayedPosition position;                     // what playedPosition answers, but for its sound
};

// The samples of `stream` once its maker has made them all; nothing when it has not within 10 s
// (a maker that gave up on it).
std::optional<std::vector<std::uint8_t>> wholeSamples(const PcmStream& stream);

// Remembers every target it was asked to open, in order.
class RecordingShell final : public Shell {
public:
    bool open(QWidget* owner, const QString& target) override;
    QStringList opened;
    std::vector<QWidget*> owners;
    bool opens = true;  // what open answers: false as on a desktop with no program to open it
};

// Answers dialogs from queued answers and records what was shown.
class ScriptedDialogs final : public Dialogs {
public:
    void showMessage(QWidget* owner, const QString& text, const QString& title) override;
    bool askYesNo(QWidget* owner, const QString& text, const QString& title) override;
    std::optional<QString> saveFileName(QWidget* owner, const QString& proposedName,
                                        const QString& startFolder, bool confirmOverwrite,
                                        const QString& filter) override;
    std::optional<QString> openFileName(QWidget* owner, const QString& startFolder,
                                        const QString& filter) override;

    QStringList messages;             // every message shown
    QStringList messageTitles;        // their titles
    QStringList questions;            // every question asked
    QStringList questionTitles;       // their titles
    std::deque<bool> answers;         // next answers to questions; No when empty
    std::deque<QString> chosenFiles;  // next save dialog results; an empty name or none cancels
    QStringList proposedNames;        // names the save dialog proposed
    QStringList startFolders;         // folders it opened in
    std::vector<bool> overwriteConfirmed;  // whether each dialog asked before replacing
    QStringList saveFilters;               // the filters each save dialog listed files by
    std::deque<QString> filesToOpen;  // next open dialog results; an empty name or none cancels
    QStringList openFolders;          // folders the open dialog started in
    QStringList openFilters;          // the filters it listed files by
};

}  // namespace ksynth::testing
