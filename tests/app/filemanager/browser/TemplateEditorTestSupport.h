#pragma once

#include "app/filemanager/browser/FMFileTemplateView.h"
#include "kit/foundation/Value.h"
#include "kit/host/TestHost.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace kit {
// Template entries in failure messages: texts quoted, codes as numbers.
void PrintTo(const Value& value, std::ostream* out);
} // namespace kit

// Thursday 7 March 2024, 21:05:03 UTC: the editor's clock in these tests.
inline constexpr kit::Date kTemplateMoment { 1709845503 };

// The name-template page of the settings screen under the test host on the manual clock, in its
// own home, in a fixed locale and time zone: the editor fills the page below a 64-point header.
class TemplateEditorTest : public testing::Test {
protected:
    void TearDown() override;

    // `stored` goes under "fileNameTemplate" before the editor is made; none leaves the key absent.
    void start(const std::string& profile, int theme, std::optional<kit::Value::Array> stored);
    // The user opens the page; the last piece takes the keyboard and the slide ends.
    void open();
    // Lets the keyboard, the bar's slide and the band's scrolling end.
    void settle();
    // A finger down and up on the middle of the view, then `settle`.
    void tapView(const kit::View& view);
    // A tap on the band at `x` of its content, halfway down.
    void tapBandAt(double x);
    // What the settings screen does when it closes: stores the editor's answer, if any.
    void closeSettings();

    test::TempHome home;
    test::ScopedEnvironment locale { "LC_ALL", "en_US.UTF-8" };
    test::ScopedEnvironment timeZone { "TZ", "UTC" };
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<kit::View> root;
    std::shared_ptr<FMFileTemplateViewDelegate> owner = std::make_shared<FMFileTemplateViewDelegate>();
    std::shared_ptr<FMFileTemplateView> editor;
};
