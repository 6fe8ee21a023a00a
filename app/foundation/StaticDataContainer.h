#pragma once

#include "app/foundation/FMSDCont.h"
#include "app/foundation/WeakSlot.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class MainViewController;
class MainDrawView;
class ProjectEditingView;
class ProjectEditingViewController;
class DismissableView;
class DefaultLineDrawObject;
class DefaultArcDrawObject;
class DefaultLabelDrawObject;
class DefaultImageDrawObject;
class MainEditingStaticObjectContainerProtocol;
class EditingScreenServices;
class ShellServices;

// The product's class-level services on top of `FMSDCont`: the meeting point of the editor, where
// the root controller, the editor view and its controller, the canvas and the open object panel
// register themselves and find one another; the style defaults of new drawing objects; the canvas
// size, export factor and short value texts. On an iPad it reports the portrait screen size in
// either orientation.
//
// The registered references do not keep their objects alive: the registering screens own them and
// clear the references when they go. Thread: any; the references and the interface orientation are
// set on the main thread and read on the main and drawing threads.
class StaticDataContainer : public FMSDCont {
public:
    static StaticDataContainer& shared();

    using FMSDCont::resourcePath;
    using FMSDCont::screenHeight;
    using FMSDCont::screenWidth;

    double screenWidth() override;
    double screenHeight() override;

    // The temporary folder + `name`.
    std::string temporaryFolderPath(std::string_view name);
    // The resource folder + "name.extension".
    std::string resourcePath(std::string_view name, std::string_view extension);

    std::shared_ptr<MainViewController> mainViewController() const { return mainViewControllerSlot.get(); }
    void setMainViewController(const std::shared_ptr<MainViewController>& controller)
    {
        mainViewControllerSlot.set(controller);
    }
    std::shared_ptr<MainDrawView> mainDrawView() const { return mainDrawViewSlot.get(); }
    void setMainDrawView(const std::shared_ptr<MainDrawView>& view) { mainDrawViewSlot.set(view); }
    std::shared_ptr<ProjectEditingView> projectEditingView() const { return projectEditingViewSlot.get(); }
    // An editing screen that serves the canvas is registered as `editingScreen` too, and cleared with it.
    template <typename View> void setProjectEditingView(const std::shared_ptr<View>& view)
    {
        projectEditingViewSlot.set(view);
        if constexpr (std::is_base_of_v<EditingScreenServices, View>)
            setEditingScreen(view);
    }
    void setProjectEditingView(std::nullptr_t)
    {
        projectEditingViewSlot.set(nullptr);
        setEditingScreen(nullptr);
    }
    // The slot itself, so that a holder reads the editor view registered at the time of reading.
    const WeakSlot<ProjectEditingView>& projectEditingViewRef() const { return projectEditingViewSlot; }
    std::shared_ptr<ProjectEditingViewController> projectEditingViewController() const
    {
        return projectEditingViewControllerSlot.get();
    }
    void setProjectEditingViewController(const std::shared_ptr<ProjectEditingViewController>& controller)
    {
        projectEditingViewControllerSlot.set(controller);
    }
    std::shared_ptr<DismissableView> currentEditingView() const { return currentEditingViewSlot.get(); }
    void setCurrentEditingView(const std::shared_ptr<DismissableView>& view) { currentEditingViewSlot.set(view); }

    // The editing screen and the root controller as the canvas reaches them; never null: with none
    // registered, an answer that does nothing and answers 0, NO, null or a zero transform.
    std::shared_ptr<EditingScreenServices> editingScreen() const;
    void setEditingScreen(const std::shared_ptr<EditingScreenServices>& screen) { editingScreenSlot.set(screen); }
    std::shared_ptr<ShellServices> shell() const;
    void setShell(const std::shared_ptr<ShellServices>& shell) { shellSlot.set(shell); }

    // The interface orientation in device-orientation numbers (1 to 4), 1 at start.
    int curentInterfaceOrientation() const { return interfaceOrientation; }
    void setCurentInterfaceOrientation(int orientation) { interfaceOrientation = orientation; }
    // Takes device orientations 1 to 4 as they are; unknown and lying flat change nothing.
    void setCurentInterfaceOrientationWithDeviceOrientation(int deviceOrientation);

    // Off-screen renders set it to their width over the canvas width and put the old value back.
    float labelScaleFactor() const { return labelScale; }
    void setLabelScaleFactor(float factor) { labelScale = factor; }

    // The style defaults of each kind of drawing object, made on first request and kept for the
    // life of the process. The drawing layer, which knows the kinds, defines them (DefaultDrawObject.cpp).
    DefaultLineDrawObject& defaultLineDrawObject();
    DefaultArcDrawObject& defaultArcDrawObject();
    DefaultLabelDrawObject& defaultLabelDrawObject();
    DefaultImageDrawObject& defaultImageDrawObject();

    int deviceType() const { return 0; }
    // The GL code takes 2 + 9 = 11 from it: textures up to 2048 pixels a side.
    int devicePower() const { return 2; }
    // High-resolution renders start with 2 to this power as their step count.
    int highResolutionImagePower() const { return 2; }
    // The scale of exported images from "ql_export_quality": 0 gives 0.25, 1 gives 0.5, else 1.
    // A missing quality is stored as 1.
    double imageExportFactor();
    // The canvas size: the screen less the editor's tool bar.
    kit::Size glViewSize();

    // The short text of a measured value: two decimals above 1, three significant digits below.
    std::string roundedStringWithValue(double value) const;
    std::string roundedStringWithDoubleValue(double value) const;

    // The largest size, at most `fontSizeCap`, at which the widest of `strings` fits the box's width
    // on one line in the face of `font`; sizes go down a whole point at a time, and never below 1.
    double maximumFontSizeForStringGroup(
        const std::vector<std::string>& strings, const kit::Font& font, double fontSizeCap, kit::Size toSize);

    // The two registries of shared objects, each owning its entries until its flush, which sends
    // every entry `releaseStaticObjects` in registration order and discards the registry; the next
    // registration starts a new one. The main-editing registry (editing panels) is flushed when the
    // canvas is destroyed; the GL-bound one (the canvas, the loupe's masks) on the draw thread when
    // it is torn down, where the canvas then also deletes the drawing objects' shared textures.
    // Entries are released outside the registries' lock.
    static void addObjectToMainEditingStaticObjectContainer(
        std::shared_ptr<MainEditingStaticObjectContainerProtocol> object);
    static void flushMainEditingStaticObjectContainer();
    static void addObjectToGLContextBindedObjectContainer(
        std::shared_ptr<MainEditingStaticObjectContainerProtocol> object);
    static void flushGLContextBindedObjects();

    // The drawing code's diagnostic hook; its messages are deliberately dropped.
    void debugLog(std::string_view) const { }

protected:
    StaticDataContainer() = default;

private:
    WeakSlot<MainViewController> mainViewControllerSlot;
    WeakSlot<MainDrawView> mainDrawViewSlot;
    WeakSlot<ProjectEditingView> projectEditingViewSlot;
    WeakSlot<ProjectEditingViewController> projectEditingViewControllerSlot;
    WeakSlot<DismissableView> currentEditingViewSlot;
    WeakSlot<EditingScreenServices> editingScreenSlot;
    WeakSlot<ShellServices> shellSlot;
    std::atomic<int> interfaceOrientation { 1 };
    std::atomic<float> labelScale { 1.0f };
};

// The editor's views reach their services as `sd()`, with `using editor_services::sd;`.
namespace editor_services {
inline StaticDataContainer& sd()
{
    return StaticDataContainer::shared();
}
}
