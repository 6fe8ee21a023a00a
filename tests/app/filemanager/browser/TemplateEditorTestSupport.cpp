/*
 * Sets up the name-template editor under a test host, drives it as a user would and takes it down.
 * `start` stores a template first and then builds the host, the root view and the editor; `open`
 * activates the editor and waits out its delay. The tap helpers go through the host and then
 * settle, so a test finds the views at rest. `closeSettings` carries the editor's answer back to
 * the user defaults, where the tests read it.
 */
#include "tests/app/filemanager/browser/TemplateEditorTestSupport.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Keyboard.h"

void kit::PrintTo(const Value& value, std::ostream* out)
{
    if (const auto* text = value.string())
        *out << '"' << *text << '"';
    else
        *out << value.numberValue();
}

void TemplateEditorTest::TearDown()
{
    // The views go before the host that showed them, and the shared values are reset last, so the
    // next test starts from fresh ones.
    editor = nullptr;
    root = nullptr;
    host = nullptr;
    FMSDCont::resetProcessValuesForTesting();
}

void TemplateEditorTest::start(const std::string& profile, int theme, std::optional<kit::Value::Array> stored)
{
    editor = nullptr;
    root = nullptr;
    host = nullptr;
    host = std::make_unique<kit::TestHost>(profile);
    FMSDCont::resetProcessValuesForTesting();
    FMSDCont& sd = FMSDCont::shared();
    sd.setGUITheme(theme);
    auto defaults = kit::UserDefaults::standard();
    if (stored)
        defaults->setObject("fileNameTemplate", kit::Value(*stored));
    else
        defaults->removeObjectForKey("fileNameTemplate");
    root = std::make_shared<kit::View>();
    root->setBackgroundColor(theme >= 2 ? kit::Color::rgb255(39, 40, 45) : kit::Color::rgb255(239, 239, 244));
    host->show(root);
    editor = FMFileTemplateView::create(owner, [] { return kTemplateMoment; });
    const kit::Size screen = sd.screenSize();
    editor->setFrame(kit::Rect::make(0, 64, screen.width, screen.height - 64));
    root->addSubview(editor);
    host->runPostedWork();
}

void TemplateEditorTest::open()
{
    editor->activate();
    host->advance(FMFileTemplateView::kActivationDelay);
    settle();
}

void TemplateEditorTest::settle()
{
    host->advance(0.5);
}

void TemplateEditorTest::tapView(const kit::View& view)
{
    host->tap(view);
    settle();
}

void TemplateEditorTest::tapBandAt(double x)
{
    auto& band = editor->inputPannel();
    // The content offset is added to `y`, so the tap lands 25 points below the band's visible top
    // even when the band has scrolled.
    host->tap(band.convertPointToView({ x, band.contentOffset().y + 25 }, nullptr));
    settle();
}

void TemplateEditorTest::closeSettings()
{
    const auto answer = editor->getFileNameTemplate();
    // Without an answer the stored template stays as it was, so closing a page that was never
    // opened overwrites nothing.
    if (!answer)
        return;
    auto defaults = kit::UserDefaults::standard();
    defaults->setObject("fileNameTemplate", kit::Value(*answer));
    ASSERT_TRUE(defaults->synchronize());
    FMSDCont::shared().reloadFileNameTemplate();
}
