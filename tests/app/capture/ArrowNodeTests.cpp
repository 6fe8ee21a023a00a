// One AR line: its label text, its size by distance, its ends, colours and parts.
#include "tests/app/capture/ARMeasureFixture.h"

#include <optional>

namespace {

// Checks how a length becomes text and how one AR line is built, sized, recoloured and moved. The
// first test stores a unit index in the user defaults and reads the result straight from
// arrowLengthText. The others share a fixture: make() has to run first to create the host and
// scene view, then line() builds an arrow at its first point and places the second through
// updatePosition. From there they read scales, heights, positions and colours of the arrow's
// nodes, or change the arrow and read them again.
TEST(ArrowLengthText, WritesTheLengthInTheUnitLastSetOnADimensionLine)
{
    test::TempHome home;
    struct Case {
        std::optional<int> index; // none: the key is missing
        double millimetres;
        const char* text;
    };
    // Index 3 and indexes outside 0 to 15 give an empty text; a missing key reads like index 0.
    // Feet and inches round to 1/32 inch and carry: 1500 mm is 59.055 inches, so 4 feet 11 and
    // 1.76/32, written 2/32, while 1219 mm is 47.992 inches, whose fraction rounds up to a whole
    // inch and gives 4 feet 0.
    const Case cases[] = {
        { 0, 1234.5, "1235 mm" },
        { 1, 1234.4, "123.4 cm" },
        { 2, 1234.4, "1.23 m" },
        { 3, 1000, "" },
        { 4, 1500, "4'-11 2/32\"" },
        { 4, 762, "2'-6\"" },
        { 4, 1219, "4'-0\"" },
        { 4, 76, "0'-3\"" },
        { 5, 1000, "39.4\"" },
        { 6, 1000, "3.28'" },
        { 7, 1000, "1.09 yd" },
        { 8, 1000, "300.0 市分" },
        { 9, 1000, "30.00 市寸" },
        { 10, 1000, "3.00 市尺" },
        { 11, 1000, "0.300 市丈" },
        { 12, 1000, "330 分" },
        { 13, 1000, "33.0 寸" },
        { 14, 1000, "3.30 尺" },
        { 15, 1000, "0.330 丈" },
        { -1, 1000, "" },
        { 16, 1000, "" },
        { std::nullopt, 1234.5, "1235 mm" },
    };
    auto defaults = kit::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index.value_or(-99)) + " " + std::to_string(c.millimetres));
        if (c.index)
            defaults->setInteger("defaultQLArrowMetricIndex", *c.index);
        else
            defaults->removeObjectForKey("defaultQLArrowMetricIndex");
        EXPECT_EQ(arrowLengthText(c.millimetres), c.text);
    }
}

class ArrowNodeTest : public testing::Test {
protected:
    void make(const std::string& profile = "iphone-8")
    {
        // The old scene view is released before its host, and the new host has to exist before the
        // screen bounds are read for the new view.
        sceneView.reset();
        host.reset();
        host = std::make_unique<kit::TestHost>(profile);
        sceneView = kit::ARSceneView::create(kit::Device::screenBounds());
    }

    kit::ARCamera cameraAt(kit::Vec3 position)
    {
        return kit::ARCamera { kit::ar::translation(position), kit::kARTrackingStateNormal };
    }

    std::shared_ptr<ArrowNode> line(kit::Vec3 from, kit::Vec3 to)
    {
        auto arrow = std::make_shared<ArrowNode>(from, sceneView);
        arrow->updatePosition(to, cameraAt({ 0, 0, 0 }));
        return arrow;
    }

    // Members are destroyed from last to first, so the scene view goes before the host and the
    // home folder outlives both.
    test::TempHome home;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<kit::ARSceneView> sceneView;
};

TEST_F(ArrowNodeTest, WithoutADelegateTheLabelReadsCentimetresBelowOneMetreElseMetres)
{
    make();
    struct Case {
        float length;
        const char* text;
    };
    // The float 2.345 is stored slightly above that value, so two decimals give 2.35.
    for (const auto& c :
        { Case { 0.5f, "50.0cm" }, Case { 0.999f, "99.9cm" }, Case { 1.0f, "1.00m" }, Case { 2.345f, "2.35m" } }) {
        SCOPED_TRACE(c.text);
        auto arrow = line({ 0, 0, -1 }, { c.length, 0, -1 });
        EXPECT_EQ(arrow->textNode->geometry->string, c.text);
    }
}

TEST_F(ArrowNodeTest, MarksLineAndLabelKeepAReadableSizeByDistance)
{
    struct Case {
        const char* profile;
        float distance;
        float coneScale;
        float radius; // of the cylinder, and the label's scale
    };
    // The cone scale grows by 3 per metre on the phone and by 1.5 on the tablet, up to 5: at 5 m
    // these would be 15 and 7.5, so both are cut. The radius is 0.002 times that scale, so 3 gives
    // 0.006.
    const Case cases[] = {
        { "iphone-8", 0.2f, 0.6f, 0.0012f },
        { "iphone-8", 1, 3, 0.006f },
        { "iphone-8", 5, 5, 0.01f },
        { "ipad", 0.2f, 0.3f, 0.0006f },
        { "ipad", 1, 1.5f, 0.003f },
        { "ipad", 5, 5, 0.01f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.distance));
        make(c.profile);
        auto arrow = line({ -0.05f, 0, -1 }, { 0.05f, 0, -1 });
        arrow->updateScale(cameraAt({ 0, 0, -1 + c.distance }));
        EXPECT_NEAR(arrow->startNode->scale.x, c.coneScale, 1e-4);
        EXPECT_NEAR(arrow->endNode->scale.y, c.coneScale, 1e-4);
        const auto cylinder = arrow->lineNode->childNodeWithName("cylinder");
        ASSERT_TRUE(cylinder);
        EXPECT_NEAR(cylinder->geometry->radius, c.radius, 1e-6);
        // The cones take their share of the 0.1 m line: at scale 3 the cylinder keeps 0.1 - 0.03 =
        // 0.07 m.
        EXPECT_NEAR(cylinder->geometry->height, 0.1f - 0.01f * c.coneScale, 1e-5);
        EXPECT_NEAR(arrow->textNode->scale.x, -c.radius, 1e-6);
        EXPECT_NEAR(arrow->textNode->scale.y, c.radius, 1e-6);
    }
}

TEST_F(ArrowNodeTest, ALineShorterThanItsMarksHasACylinderOfHeightZero)
{
    make();
    // Even at cone scale 1 the marks take 0.01 m, more than this line's 0.005 m, so the plain
    // subtraction would give a negative height.
    auto arrow = line({ 0, 0, -1 }, { 0.005f, 0, -1 });
    const auto cylinder = arrow->lineNode->childNodeWithName("cylinder");
    ASSERT_TRUE(cylinder);
    EXPECT_EQ(cylinder->geometry->height, 0);
    const auto built = arrow->lineBetweenNodeA(*arrow->startNode, *arrow->endNode, cameraAt({}));
    EXPECT_EQ(built->childNodeWithName("cylinder")->geometry->height, 0);
}

TEST_F(ArrowNodeTest, TheNearerEndMovesAndATieGivesTheEnd)
{
    make();
    auto arrow = line({ 0, 0, -1 }, { 1, 0, -1 });
    const auto start = arrow->startNode;
    const auto end = arrow->endNode;
    EXPECT_EQ(arrow->closestEndTo({ 0.5f, 0, -1 }), end);
    EXPECT_EQ(arrow->closestEndTo({ 0.49f, 0, -1 }), start);
    EXPECT_EQ(arrow->closestEndTo({ 0.9f, 0, -1 }), end);

    arrow->completed();
    // The point only picks the end to move. The start is nearer, so the two nodes swap roles,
    // because updatePosition moves whichever node is endNode; the other end has to stay where it
    // was.
    arrow->startMoving({ 0.1f, 0, -1 });
    EXPECT_TRUE(arrow->isMoving);
    EXPECT_EQ(arrow->endNode, start);
    EXPECT_EQ(arrow->startNode, end);
    arrow->updatePosition({ 0.2f, 0, -1 }, cameraAt({}));
    EXPECT_EQ(start->position, (kit::Vec3 { 0.2f, 0, -1 }));
    EXPECT_EQ(end->position, (kit::Vec3 { 1, 0, -1 }));
}

TEST_F(ArrowNodeTest, SelectionPaintsConesCylinderAndLabel)
{
    make();
    auto arrow = line({ 0, 0, -1 }, { 1, 0, -1 });
    const auto colours = [&] {
        return std::vector<kit::Color> { arrow->startGeoNode.lock()->geometry->diffuse,
            arrow->endGeoNode.lock()->geometry->diffuse, arrow->lineGeoNode.lock()->geometry->diffuse,
            arrow->textNode->geometry->diffuse };
    };
    for (bool selected : { true, false }) {
        SCOPED_TRACE(selected);
        arrow->setSelected(selected);
        for (const auto& colour : colours())
            EXPECT_EQ(colour, selected ? kit::Color::rgb(1, 1, 0) : kit::Color::rgb(1, 0, 0));
    }
}

TEST_F(ArrowNodeTest, ContainsEachOfItsPartsAndNoForeignNode)
{
    make();
    auto arrow = line({ 0, 0, -1 }, { 1, 0, -1 });
    const kit::ARNode* parts[] = { arrow->startNode.get(), arrow->startGeoNode.lock().get(), arrow->endNode.get(),
        arrow->endGeoNode.lock().get(), arrow->lineNode.get(), arrow->lineGeoNode.lock().get(), arrow->textNode.get() };
    // The scene's root node and a second line in the same scene must not count as parts, and a
    // null node gives false.
    for (const auto* part : parts)
        EXPECT_TRUE(arrow->contains(part));
    auto other = line({ 0, 0, -2 }, { 1, 0, -2 });
    EXPECT_FALSE(arrow->contains(other->startNode.get()));
    EXPECT_FALSE(arrow->contains(sceneView->scene().rootNode.get()));
    EXPECT_FALSE(arrow->contains(nullptr));
}

} // namespace
