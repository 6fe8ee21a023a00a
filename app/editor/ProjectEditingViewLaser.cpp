// The laser meter on the editing screen: the link made at set-up, the pulsing connection icon in
// the canvas's corner (the trash button moves aside for it), and what a distance, unit or angle
// reading does to the edited object or to the drawing.
#include "app/canvas/MainDrawCanvas.h"
#include "app/capture/DistoReading.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/ProjectEditingView.h"
#include "app/foundation/DismissableView.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/LineValue.h"
#include "app/model/TypedAngle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using editor_services::sd;

constexpr const char* kLaserTable = "Laser";
constexpr const char* kSearchSetting = "searchForLeicaDisto";
constexpr const char* kIconPicture = "ql_distoConnectionIcon.png";
// Seconds between two pulse ticks; together with the step this sets the tempo, which
// `animateDistoView` works out.
constexpr float kPulseInterval = 0.0085f;
constexpr float kPulseStep = 0.01f;
constexpr int kLinkButton = 1;

std::string laserText(const char* key)
{
    return popup_resources::text(key, kLaserTable);
}

// Removes each occurrence of `mark`, searching again from the start after a removal. `mark` must
// not be empty: an empty one is found at 0 every time and the loop would not end.
void eraseAll(std::string& text, std::string_view mark)
{
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.erase(at, mark.size());
}

// The number of a reading's text, as the value setters take it.
double numberOf(const std::string& text)
{
    return kit::doubleValue(text);
}

} // namespace

// The link

void ProjectEditingView::createDisto()
{
    // No device this system runs on is one of the excluded older models: the setting alone decides.
    wantsLaserMeter = kit::UserDefaults::standard()->boolForKey(kSearchSetting);
    // A second call keeps the link already made. The link gets only a weak pointer to the screen,
    // so the two do not keep each other alive.
    if (wantsLaserMeter && !distoLink)
        distoLink = Disto::create(std::weak_ptr<DistoDelegate>(self()));
}

// Undoes what `createDisto`, `DistoReady` and `distoShouldLinkMeter` set up. Each member is tested
// or simply reset, so it may run when no meter was ever linked, and more than once.
void ProjectEditingView::releaseDisto()
{
    distoLink.reset();
    if (distoTimer)
        distoTimer->invalidate();
    distoTimer.reset();
    if (distoIcon)
        distoIcon->removeFromSuperview();
    distoIcon.reset();
    // Dropped before the alert is dismissed: should the dismissal report back to
    // `meterAlertAnswered`, it finds no answer to call on a link that has just been released.
    meterAnswer = nullptr;
    if (meterAlert && meterAlert->isVisible())
        meterAlert->dismissWithClickedButtonIndex(meterAlert->cancelButtonIndex(), false);
    meterAlert.reset();
}

void ProjectEditingView::DistoReady()
{
    sd().tEvent("documentEditor", "leicaDistoConnected", "");
    // Icon and timer are made only when there is no icon, so a repeated ready message reuses the
    // pair and does not double the pulse rate.
    if (!distoIcon) {
        distoIcon = kit::ImageView::withImage(sd().imageNamed(kIconPicture));
        if (!distoTimer) {
            // The timer repeats, so it holds the screen weakly; once the screen is gone, the next
            // tick stops the timer itself.
            distoTimer = kit::Timer::scheduledTimer(
                double(kPulseInterval), true, [weak = std::weak_ptr(self())](kit::Timer& fired) {
                    if (auto screen = weak.lock())
                        screen->animateDistoView();
                    else
                        fired.invalidate();
                });
        }
    }
    if (canvas)
        canvas->addSubview(distoIcon);
    refreshDistoPosition();
    // Needs the icon to exist already, because the trash button is shifted by the icon's width.
    refreshTrashPosition();
}

// Takes away the icon and its timer but keeps `distoLink`, so a later `DistoReady` on the same
// link builds both anew.
void ProjectEditingView::disconnected()
{
    sd().tEvent("documentEditor", "leicaDistoDisconnected", "");
    if (distoTimer)
        distoTimer->invalidate();
    distoTimer.reset();
    if (distoIcon)
        distoIcon->removeFromSuperview();
    distoIcon.reset();
}

// The link's status texts are ignored; only ready and disconnected change what the screen shows.
void ProjectEditingView::updateState(const std::string&) { }

// The characteristic's UUID picks the decoder, and the decoded value goes to the matching handler
// below. A decoder that yields no value leaves only a debug log line, so a malformed packet does
// not touch the drawing.
void ProjectEditingView::updateData(const kit::BluetoothCharacteristic& characteristic)
{
    const auto& bytes = characteristic.value();
    switch (DistoReading::kindOf(characteristic.uuid())) {
    case DistoReading::Kind::distance:
        if (const auto metres = DistoReading::distanceMetres(bytes))
            laserMeasureDone(*metres);
        else
            kit::logDebug("Disto: a distance of " + std::to_string(bytes.size()) + " bytes or not finite, ignored");
        break;
    case DistoReading::Kind::unit:
        if (const auto power = DistoReading::unitPower(bytes))
            unitMeasureDone(*power);
        else
            kit::logDebug("Disto: a unit of " + std::to_string(bytes.size()) + " bytes, ignored");
        break;
    case DistoReading::Kind::inclination:
        if (const auto degrees = DistoReading::inclinationDegreesText(bytes))
            angleMeasureDone(*degrees);
        else
            kit::logDebug("Disto: an angle of " + std::to_string(bytes.size()) + " bytes or not finite, ignored");
        break;
    case DistoReading::Kind::other:
        break;
    }
}

void ProjectEditingView::distoDidShutDown()
{
    distoLink.reset();
}

void ProjectEditingView::distoShouldLinkMeter(const std::string& name, std::function<void(bool)> answer)
{
    // One question at a time: a second meter waits until the first is answered.
    if (meterAlert && meterAlert->isVisible()) {
        // Refused at once, so that the stored answer of the question still on screen is not
        // overwritten.
        answer(false);
        return;
    }
    // Kept until a button is pressed; `meterAlertAnswered` calls it, while `releaseDisto` drops it
    // uncalled.
    meterAnswer = std::move(answer);
    meterAlert = std::make_shared<NewAlertView>(laserText("_LASER_METER_FOUND_TITLE_"),
        kit::format(laserText("_LASER_METER_FOUND_"), name), std::weak_ptr<kit::AlertViewDelegate>(self()),
        laserText("Not Now"), std::vector<std::string> { laserText("Connect") });
    meterAlert->show();
}

void ProjectEditingView::meterAlertAnswered(int buttonIndex)
{
    // The answer is moved out and the members cleared before the call, so the callback may lead to
    // a new question without its state being wiped here. The explicit null is needed because a
    // moved-from std::function has no specified content.
    auto answer = std::move(meterAnswer);
    meterAnswer = nullptr;
    meterAlert.reset();
    // Only index 1 says yes; any other index counts as a refusal.
    if (answer)
        answer(buttonIndex == kLinkButton);
}

// The icon

void ProjectEditingView::animateDistoView()
{
    // `distoAlpha` climbs from -1 to 1 and jumps back to -1. Its absolute value is 1 at both ends,
    // so the jump is not visible: the opacity falls from 0.8 to 0.2 and rises again. A full cycle
    // is about 200 ticks of 0.0085 s, or 1.7 s.
    distoAlpha += kPulseStep;
    if (distoAlpha > 1)
        distoAlpha = -1;
    if (distoIcon)
        distoIcon->setAlpha(std::abs(distoAlpha) * 0.6f + 0.2f);
}

void ProjectEditingView::refreshDistoPosition()
{
    if (!distoIcon || !canvas)
        return;
    // The rotation is cleared first so that the size read below is that of the upright icon,
    // whatever turn an earlier call left on it.
    distoIcon->setTransform(kit::AffineTransform::identity());
    const double width = canvas->bounds().width();
    const double height = canvas->bounds().height();
    const kit::Size icon = distoIcon->frame().size;
    // The canvas does not turn with the device, so each case picks the canvas corner that the user
    // sees as top right. On a 320 by 480 canvas a 30 by 30 icon is centred at (305, 15) in
    // portrait and at (15, 457) upside down, where 8 points stay free below it.
    switch (sd().curentInterfaceOrientation()) {
    case kit::kDeviceOrientationPortrait:
        distoIcon->setCenter({ width - icon.width / 2, icon.height / 2 });
        break;
    case kit::kDeviceOrientationPortraitUpsideDown:
        distoIcon->setCenter({ icon.width / 2, height - icon.height / 2 - 8 });
        distoIcon->setTransform(kit::AffineTransform::makeRotation(std::numbers::pi));
        break;
    case kit::kDeviceOrientationLandscapeLeft:
        distoIcon->setCenter({ width - icon.width / 2, height - icon.height / 2 - 8 });
        distoIcon->setTransform(kit::AffineTransform::makeRotation(std::numbers::pi / 2));
        break;
    case kit::kDeviceOrientationLandscapeRight:
        distoIcon->setCenter({ icon.width / 2, icon.height / 2 });
        distoIcon->setTransform(kit::AffineTransform::makeRotation(-std::numbers::pi / 2));
        break;
    default:
        break;
    }
}

void ProjectEditingView::refreshTrashPosition()
{
    if (!canvas)
        return;
    auto& trash = canvas->trashButton();
    trash.setTransform(kit::AffineTransform::identity());
    const double width = canvas->bounds().width();
    const double height = canvas->bounds().height();
    const kit::Size t = trash.frame().size;
    // Without an icon the size is zero, and the button moves up to the corner itself.
    const kit::Size icon = distoIcon ? distoIcon->frame().size : kit::Size {};
    // The margin follows the status bar but never drops below 5.
    const double m = std::max(double(sd().statusBarHeight()), 5.0);
    switch (sd().curentInterfaceOrientation()) {
    case kit::kDeviceOrientationPortrait:
        // With a width of 320, a 40 wide button and a 30 wide icon, the centre is at 320 - 20 - 30
        // - 5 = 265. The button ends at 285, which leaves 5 points before the icon's edge at 290.
        trash.setCenter({ width - t.width / 2 - icon.width - 5, t.height / 2 + m });
        break;
    case kit::kDeviceOrientationPortraitUpsideDown:
        trash.setCenter({ t.width / 2 + icon.width + 5, height - t.height / 2 - 8 });
        trash.setTransform(kit::AffineTransform::makeRotation(std::numbers::pi));
        break;
    case kit::kDeviceOrientationLandscapeLeft:
        // After a quarter turn the button's height lies along x and its width along y, so the two
        // swap places, and the shift for the icon is made along y.
        trash.setCenter({ width - t.height / 2 - 5, height - t.width / 2 - m - icon.width });
        trash.setTransform(kit::AffineTransform::makeRotation(std::numbers::pi / 2));
        break;
    case kit::kDeviceOrientationLandscapeRight:
        trash.setCenter({ t.height / 2 + 5, t.width / 2 + icon.width + m });
        trash.setTransform(kit::AffineTransform::makeRotation(-std::numbers::pi / 2));
        break;
    default:
        break;
    }
}

// The readings

std::shared_ptr<DrawObject> ProjectEditingView::editedObject() const
{
    const auto panel = sd().currentEditingView();
    return panel ? panel->owner() : nullptr;
}

void ProjectEditingView::laserMeasureDone(float metres)
{
    // Stored before any early return: a unit reading that comes later builds its area or volume
    // text from this number.
    lastDistance = metres;
    if (!canvas)
        return;
    // In mode 0 the reading changes nothing in the drawing; the locker blinks and no autosave is
    // asked for.
    if (canvas->elementMode() == 0) {
        canvas->performLockerBlink();
        return;
    }
    const auto object = editedObject();
    if (const auto line = std::dynamic_pointer_cast<LineDrawObject>(object)) {
        // Passing through text rounds the value: 2.345678 is set as 2.34568 on a line, while a
        // label gets "2.346".
        line->setValueWithUniversalValue(numberOf(kit::format("%0.5f", double(metres))));
        line->becomeResponder();
    } else if (const auto label = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(object)) {
        label->setValueWithUniversalValue(kit::format("%0.3f", double(metres)));
        // A new line is made only in mode 1 with no object being edited; an edited object of
        // another kind stays as it is.
        label->becomeResponder();
    } else if (!object && canvas->elementMode() == 1) {
        const auto line = canvas->insertGenericLineDrawObject();
        line->setFractionedString({});
        line->setValueWithUniversalValue(numberOf(kit::format("%g", lastDistance)));
        // The creation step is handed to the canvas for its draw thread, not called here on the
        // main thread.
        canvas->pushTargetSelectorPairToMainDrawThread<&LineDrawObject::controlPointTargetCreate>(line);
        canvas->pushObjectToUndoStack(line);
        sd().tEvent("documentEditor", "arrowObjectCreated", "laser");
    }
    canvas->performAutosaveShouldBeInBackground(true);
}

// Reads `lastDistance`, so the distance must have arrived before the unit. Only a power of 3 gives
// a volume; any other is worded as an area.
std::string ProjectEditingView::areaOrVolumeText(std::int64_t power) const
{
    const bool volume = power == 3;
    const std::string title
        = volume ? popup_resources::text("Volume", popup_resources::kProductTable) : laserText("Area");
    // A throwaway value that never enters the drawing; it only lends its formatting of number,
    // unit and suffix.
    LineValue scratch;
    scratch.length.metricIndex = sd().defaultLineDrawObject().metricIndex();
    double value = lastDistance;
    std::int64_t unit = scratch.length.metricIndex;
    // Both arguments are taken by reference and may be changed, which is why copies are passed and
    // `lastDistance` stays as measured.
    resampleHighValue(value, unit, power);
    scratch.length.metricIndex = unit;
    // The number shown is the reading in the chosen unit raised to the power.
    TypedLength::setDecimalParts(
        scratch.length.fractionedString, value * std::pow(TypedLength::scaleForMetricIndex(unit), double(power)));
    scratch.sufixText = volume ? "³" : "²";
    return kit::format("%@ = %@", title, scratch.fullText());
}

void ProjectEditingView::appendToLabel(LabelWithFrameDrawObject& label, const std::string& text)
{
    // The line break is added only after existing text, so an empty label does not start with a
    // blank line.
    if (!label.text().empty())
        label.setText(label.text() + "\n");
    label.setValueWithUniversalValue(text);
}

void ProjectEditingView::unitMeasureDone(std::int64_t power)
{
    if (!canvas)
        return;
    const auto object = editedObject();
    if (const auto line = std::dynamic_pointer_cast<LineDrawObject>(object)) {
        // Old marks are taken out first, so a line that had "²" and now gets a volume shows "³"
        // alone and not both.
        std::string suffix = line->sufixText();
        eraseAll(suffix, "²");
        eraseAll(suffix, "³");
        const double scale = TypedLength::scaleForMetricIndex(line->metricIndex());
        if (power == 3) {
            line->setSufixText("³" + suffix);
            // The universal value takes one scale factor fewer than the power, here two for a
            // volume and below one for an area. With a scale of 100, a value of 2 is set as 20000
            // or 200. The "%g" keeps six significant digits.
            line->setValueWithUniversalValue(numberOf(kit::format("%g", line->universalValue() * scale * scale)));
        } else if (power == 2) {
            line->setSufixText("²" + suffix);
            line->setValueWithUniversalValue(numberOf(kit::format("%g", line->universalValue() * scale)));
        } else {
            // A plain length only loses its area or volume mark; the number is kept.
            line->setSufixText(suffix);
        }
        line->controlPointTargetEdit();
        canvas->performAutosaveShouldBeInBackground(true);
        return;
    }
    const auto label = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(object);
    // A power below 2 adds nothing to a label, as the distance reading has already written its
    // value there.
    if (label && power >= 2) {
        appendToLabel(*label, areaOrVolumeText(power));
        canvas->pushObjectToUndoStack(label);
        canvas->performAutosaveShouldBeInBackground(true);
        return;
    }
    if (power >= 2 && canvas->elementMode() == 3) {
        const auto made = canvas->insertGenericLabelObject();
        // Emptied first, so the label holds the reading and not the text it was made with.
        made->setText("");
        made->setValueWithUniversalValue(areaOrVolumeText(power));
        canvas->pushObjectToUndoStack(made);
        sd().tEvent("documentEditor", "textObjectCreated", "");
    }
    canvas->performAutosaveShouldBeInBackground(true);
}

void ProjectEditingView::angleMeasureDone(const std::string& degrees)
{
    if (!canvas)
        return;
    const double value = numberOf(degrees);
    const auto object = editedObject();
    const auto arc = std::dynamic_pointer_cast<ArcDrawObject>(object);
    const auto label = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(object);
    if (arc) {
        // An angle of 0 is not applied, here or in the two branches below, though the autosave at
        // the end is still asked for.
        if (value != 0)
            arc->setValueWithUniversalValue(value);
    } else if (label) {
        if (value != 0) {
            TypedAngle scratch;
            // The text uses the unit of the default arc, so an angle in a label reads like one on
            // a newly drawn arc.
            scratch.metricIndex = sd().defaultArcDrawObject().metricIndex();
            scratch.setWithUniversalValue(value);
            appendToLabel(*label, kit::format("%@ = %@", laserText("Angle"), scratch.fullText("", "")));
            canvas->pushObjectToUndoStack(label);
        }
    } else if (canvas->elementMode() == 2 && value != 0) {
        const auto made = canvas->insertGenericArcDrawObject();
        made->setFractionedString({});
        made->setValueWithUniversalValue(value);
        canvas->pushTargetSelectorPairToMainDrawThread<&ArcDrawObject::controlPointTargetCreate>(made);
        canvas->pushObjectToUndoStack(made);
        sd().tEvent("documentEditor", "arcObjectCreated", "laser");
    }
    canvas->performAutosaveShouldBeInBackground(true);
}
