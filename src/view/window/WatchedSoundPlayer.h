#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/SoundPlayer.h"

namespace ksynth::view {

// A sound player that tells after each play that something began to play, so that the sound
// view can follow the device from then on; otherwise it is the player it stands for.
class WatchedSoundPlayer final : public SoundPlayer {
public:
    // Plays through `player`, which must outlive this object.
    explicit WatchedSoundPlayer(SoundPlayer& player) : m_player(player) {}

    // Runs `started` on the playing thread after each play and playStream, stops included.
    void setWatcher(std::function<void()> started) { m_started = std::move(started); }

    void play(const std::string& path) override {
        m_player.play(path);
        if (m_started) m_started();
    }
    void playStream(std::shared_ptr<const PcmStream> stream) override {
        m_player.playStream(std::move(stream));
        if (m_started) m_started();
    }
    std::size_t deviceBufferFrames(std::int32_t rate) const override {
        return m_player.deviceBufferFrames(rate);
    }
    PlayedPosition playedPosition() const override { return m_player.playedPosition(); }

private:
    SoundPlayer& m_player;
    std::function<void()> m_started;
};

}  // namespace ksynth::view
