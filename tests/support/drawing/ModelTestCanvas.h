#pragma once

#include "app/drawing/MainDrawView.h"
#include "app/glview/ShaderLinker.h"
#include "kit/foundation/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// A direction at `degrees` clockwise from +x, the way the shown angle turns.
Vector3f clockwise(double degrees);

// A canvas for the drawing model's tests: the real GLView base with a headless context, driven
// inline by the test (`cycle` runs draw-thread cycles on one thread of its own while the main thread
// serves its run loop, as an EGL context stays current on one thread), with the four real
// programs. What belongs to the canvas proper (undo stack, edit mode) is recorded as calls in order.
// While it lives it is the canvas registered in `StaticDataContainer`.
class ModelTestCanvas final : public MainDrawView {
public:
    // Made on the main thread, registered, with the given view width published.
    static std::shared_ptr<ModelTestCanvas> make(double width = 320, double height = 480);
    ~ModelTestCanvas() override;

    // False when the cycles overran their deadline.
    [[nodiscard]] bool cycle(int count = 1);
    // Runs `work` on the thread of the canvas's cycles, with its context current.
    [[nodiscard]] bool onDrawThread(const std::function<void()>& work);
    // Tears the context down (the GL-bound registry is flushed there).
    [[nodiscard]] bool tearDown();

    std::vector<std::string> calls() const;
    // The objects given to `addDrawObject`, in order.
    std::vector<std::shared_ptr<DrawObject>> addedObjects() const;

    // Set by a test before the code under test runs.
    kit::Size normalization { 1, 1 };
    // The programs' resource names, read when the first cycle sets up GL.
    struct ProgramNames {
        std::string singleColor = "singleColorShader";
        std::string colorMap = "colorMapTextureShader";
        std::string texture = "singleTextureShader";
        std::string lineQuads = "lineQuadShader";
    };
    ProgramNames programNames;
    std::vector<std::shared_ptr<DrawObject>> picked;

    kit::Size normalizationSize() override { return normalization; }
    void addDrawObject(const std::shared_ptr<DrawObject>& object) override;
    void bringDrawObjectToFront(const std::shared_ptr<DrawObject>&) override { record("bringDrawObjectToFront"); }
    void pushObjectToUndoStack(const std::shared_ptr<DrawObject>&) override { record("pushObjectToUndoStack"); }
    void pushObjectToUndoStackThatWasJustCreated(const std::shared_ptr<DrawObject>&) override
    {
        record("pushObjectToUndoStackThatWasJustCreated");
    }
    void checkUndoStackForDiscartsForObject(const std::shared_ptr<DrawObject>&) override
    {
        record("checkUndoStackForDiscartsForObject");
    }
    void setEditMode(bool editMode) override { record(editMode ? "setEditMode 1" : "setEditMode 0"); }
    std::vector<std::shared_ptr<DrawObject>> selectedArrowStack() override { return picked; }
    bool viewModelTriggerEnabled(int bit) override { return (viewModeBits.load() & bit) != 0; }
    void polarTransitionWithOrientationToPosition(Vector3f, Vector3f) override { }
    double GLLenghtToView(float length) override { return length * viewPointsPerGLUnit.load(); }

    // View-mode bits the canvas answers as set (none at first), and the view points one canvas unit
    // spans (1 at first).
    std::atomic<int> viewModeBits { 0 };
    std::atomic<double> viewPointsPerGLUnit { 1 };

    SingleColorShaderLinker* shaderLinkerSingleColor() override { return singleColor.get(); }
    ColorMapTextureShaderLinker* shaderLinkercolorMapTexture() override { return colorMap.get(); }
    SingleTextureShaderLinker* shaderLinkerTexture() override { return texture.get(); }
    LineQuadShaderLinker* shaderLinkerLineQuads() override { return lineQuads.get(); }

    using MainDrawView::MainDrawView;
    // The canvas's own release of what is bound to its context, for tests on the draw thread.
    using MainDrawView::flushGLContextBindedObjects;

protected:
    bool loadShaders() override;
    void unloadShaders() override;

private:
    void record(std::string call);
    bool onCycleThread(std::function<void()> work);

    std::unique_ptr<SingleColorShaderLinker> singleColor;
    std::unique_ptr<ColorMapTextureShaderLinker> colorMap;
    std::unique_ptr<SingleTextureShaderLinker> texture;
    std::unique_ptr<LineQuadShaderLinker> lineQuads;
    mutable std::mutex mutex;
    std::vector<std::string> recorded; // guarded by mutex
    std::vector<std::shared_ptr<DrawObject>> added; // guarded by mutex
    kit::SerialQueue cycleThread { "modelTestCanvas" };
};

} // namespace test
