#pragma once

#include <QMenu>
#include <QUrl>
#include <QWidget>
#include <array>
#include <string_view>
#include <vector>

#include "explore/Exploration.h"
#include "synth/ToneEngine.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace ksynth {

class LockMarks;

// The extension panel: the controls of the tone's extension (ToneExtension), in a tool window of
// the synthesizer window's that the user opens and closes from its Edit menu. The wave's shape is
// a list; every other value is a text box with a scroll bar, which mirror each other as the
// volume's do: a number typed counts once Enter, Tab or leaving the box commits it, and is then
// shown as the value it became (rounded, and clamped into the control's range). The panel holds
// the values only: the synthesizer window reads them with its own controls, records their changes
// as its undo steps and puts them back, so the two windows are one tone.
//
// Like the synthesizer window's controls, each one has a tool tip, a name and a description for
// screen readers (its range among them), a place in the Tab order, and a context menu with
// "Lock", which Mutate and Generate obey; a locked control is framed.
class ExtensionPanel final : public QWidget {
    Q_OBJECT
public:
    // A tool window of `synthesizer`, which owns it; hidden until shown.
    explicit ExtensionPanel(QWidget* synthesizer);
    ~ExtensionPanel() override;

    // The values the controls hold now: each box's text read by its longest leading number (0
    // when there is none), rounded halves-to-even and clamped into the control's range; while the
    // user drags a scroll bar's thumb, the place of the thumb.
    ToneExtension extension() const;
    // Puts every control to `extension`, each value clamped into its range. Emits none of the
    // signals below: the change is the program's.
    void setExtension(const ToneExtension& extension);

    // The "Lock" item of `control`'s context menu, named "Lock" and extensionControlName
    // ("LockShape"); ticking it, by its menu or setChecked, frames the control and emits
    // locksChanged.
    QAction* lockAction(ExtensionControl control) const;
    // The widgets of `control`: the shape list, or a box and its bar.
    const std::vector<QWidget*>& controlWidgets(ExtensionControl control) const;
    // The panel's scroll bars, text boxes and list, for the synthesizer window to watch as it
    // watches its own.
    std::vector<QWidget*> inputControls() const;

    // Shows the panel beside `anchor` (the synthesizer window), on its left where the screen has
    // room, since the sequencer window opens on its right; otherwise where placeBeside puts it.
    // An open panel only moves there.
    void showBeside(const QWidget& anchor);

    // The name of an undo step that changed `control` alone, in English as the Edit menu's
    // items are: "Shape", "Duty", "Sweep", "Jump time", "Jump", "Repeat", "Low-pass",
    // "Resonance", "Cutoff sweep", "High-pass".
    static std::string_view stepName(ExtensionControl control);
    // Which controls hold different values in `a` and `b`, in the order of kExtensionControls.
    static std::array<bool, kExtensionControlCount> changedControls(const ToneExtension& a,
                                                                    const ToneExtension& b);

signals:
    // The user changed a value: a box's text committed, a scroll bar's step, another shape.
    // `mergeable` is true for the bars and the list, whose changes within one press of a key or
    // button grow one undo step.
    void changedByUser(bool mergeable);
    // The user moved a scroll bar's thumb without letting it go yet.
    void dragged();
    // A "Lock" item was ticked or cleared.
    void locksChanged();
    // Files were dropped on the panel, the first of them a tone file (*.kst).
    void toneFilesDropped(const QList<QUrl>& urls);
    // The panel was shown or hidden (also by its title bar's close button).
    void shownOrHidden(bool shown);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A value shown in a text box and a scroll bar.
    struct NumberControl {
        QLineEdit* box = nullptr;
        QScrollBar* bar = nullptr;
        QLabel* caption = nullptr;
    };

    void buildControls();
    void buildLocks();
    // Sets every text in the window's language: the title, captions, shapes, tips and the screen
    // readers' names and descriptions. At start, and again when the language changes.
    void showTexts();
    // Takes the text of value `index`'s box as the user's: shows it as the value it gives and
    // moves the bar there.
    void commitBox(std::size_t index);
    void refreshLockMarks();

    QComboBox* m_shapeList = nullptr;
    QLabel* m_shapeCaption = nullptr;
    std::array<QGroupBox*, 3> m_frames{};
    std::array<NumberControl, kExtensionControlCount - 1> m_numbers{};  // Duty … HighPassFreq
    std::array<std::vector<QWidget*>, kExtensionControlCount> m_controlWidgets;
    std::array<QAction*, kExtensionControlCount> m_lockActions{};
    LockMarks* m_lockMarks = nullptr;
    bool m_settingControls = false;  // the program is setting the controls
};

// Edit > Generate: one item per kind of sound (kToneKinds), named "Generate" and the kind's name
// with a capital ("GenerateLaser"), captioned by toneKindCaption in the window's language (set
// again when the language changes).
class GenerateMenu final : public QMenu {
    Q_OBJECT
public:
    explicit GenerateMenu(QWidget* parent);

signals:
    void kindChosen(ToneKind kind);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showTexts();
};

}  // namespace ksynth
