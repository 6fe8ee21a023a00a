#pragma once

#include <atomic>
#include <cstdint>

// The canvas's mode fields as the editor steers them: which kind of object two fingers create
// (`elementMode`: 0 none, 1 dimension line, 2 angle arc, 3 framed label, 5 erase), the view-mode
// switches, the measurement-tool mode and object edit mode.
//
// View-mode bits: 1 snap, 2 crosses instead of loupes, 4 zoom and move, 8 object editing. The first
// three are remembered in the per-user settings "toolbarTriggerSnap" (bit set), "toolbarTriggerLoupes"
// (bit clear: the setting says whether loupes show) and "toolbarTriggerZoom" (bit set), written at
// once whenever an operation names exactly that bit; bit 8 and combined values are never stored. A
// setting never written reads NO, so a first start has crosses instead of loupes.
//
// Thread: changed on the main thread; every field is atomic, as the draw thread reads them.
class CanvasModes final {
public:
    enum ViewModeBit : std::uint8_t { snap = 1, crosses = 2, zoomAndMove = 4, objectEditing = 8 };

    // The switches from the stored settings; element mode 0, editing off.
    CanvasModes();
    CanvasModes(const CanvasModes&) = delete;
    CanvasModes& operator=(const CanvasModes&) = delete;

    std::int32_t elementMode() const { return element.load(); }
    void setElementMode(std::int32_t mode) { element.store(mode); }

    std::uint8_t viewModeTrigger() const { return viewMode.load(); }
    void setViewModeTriggerOn(std::uint8_t bit);
    void setViewModeTriggerOff(std::uint8_t bit);
    void switchModelTriggerEnabled(std::uint8_t bit);
    // Whether any bit of `bits` is set.
    bool viewModelTriggerEnabled(std::uint8_t bits) const { return (viewMode.load() & bits) != 0; }

    bool measurementToolMode() const { return measurementTool.load(); }
    void setMeasurementToolMode(bool mode) { measurementTool.store(mode); }

    // The plain field; the canvas's `setEditMode` also steers the editor's tool bar.
    bool editMode() const { return edit.load(); }
    void setEditModeField(bool mode) { edit.store(mode); }

private:
    // Writes the setting of a single stored bit from the current bits; other values store nothing.
    void storeSetting(std::uint8_t bit) const;

    std::atomic<std::int32_t> element { 0 };
    std::atomic<std::uint8_t> viewMode { 0 };
    std::atomic<bool> measurementTool { false };
    std::atomic<bool> edit { false };
};
