#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemFolder.h"

class QLabel;
class QMovie;
class QPushButton;

namespace ksynth {

// Starts `program` as one program with no arguments, no shell and no splitting or expansion of
// its path, and does not wait for it. False when it cannot be started.
bool startProgram(const QString& program);

// Reads a value from the machine's registry, as registry::readKeyValue does.
using KeyValueReader = std::function<bool(std::uint32_t root, std::string_view keyName,
                                          std::string_view valueName, std::string& text)>;

// The machine's registry file.
bool readMachineKeyValue(std::uint32_t root, std::string_view keyName, std::string_view valueName,
                         std::string& text);

// The About window "frmAbout": the program's name, version and description beside its
// animated logo, a disclaimer, OK and System Information. It is shown without being modal,
// hidden by OK, Enter or Esc, and stays loaded while the program runs. Each time it becomes
// the active window it plays the system's start-up sound and starts the logo.
class AboutWindow final : public QDialog {
    Q_OBJECT
public:
    struct Services {
        SoundPlayer& player;
        Dialogs& dialogs;
        std::string appDir;  // program directory with one trailing separator
        std::function<void(std::int64_t)> sleepFor = clock::sleepFor;  // milliseconds
        std::function<void()> runPendingMessages = ksynth::runPendingMessages;
        std::function<std::string()> systemFolder = [] { return ksynth::systemFolder(); };
        KeyValueReader readKeyValue = readMachineKeyValue;
        std::function<bool(const QString&)> startProgram = ksynth::startProgram;
        std::function<bool()> programEnding = ksynth::programEnding;  // true once it is ending
        std::string shippedDir = appDir;  // folder of logo.dat, with one trailing separator
    };

    explicit AboutWindow(Services services, QWidget* parent = nullptr);

    // Starts the system information tool registered on this machine, or tells the user there
    // is none.
    void startSystemInformation();

    // The message shown when no system information tool can be started.
    static QString unavailableMessage();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;

private:
    void buildControls();
    void onLoad();
    // Sets every text of the window that speaks the window's language: the title, the version,
    // the description, the disclaimer and System Information. At load, and again when the
    // language changes.
    void showTexts();
    void activate();
    // Runs `step` until it succeeds, trying a failed step again up to three times after
    // letting messages run and waiting 100 ms, then gives up without a word. Stops at once
    // when the program ends during a message pass.
    void attempt(const std::function<bool()>& step);
    bool startClip();

    Services m_services;
    QLabel* m_clipView = nullptr;
    QMovie* m_clip = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QLabel* m_disclaimerLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_systemInformationButton = nullptr;
};

}  // namespace ksynth
