/*
 * Builds a panel of text fields and keeps its numbers current. Start creates the fields from the
 * slot templates, Update averages the frame time over short intervals, and UpdateFPS writes the
 * rate and, less often, the system counts. These numbers all pass through SetValue, which skips
 * unchanged values and lets WriteDigits overwrite the template that the field then shows.
 */
#include "framework/diag/FPSable.h"

#include <malloc.h>

#include <cmath>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "ui/GComponent.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "ui/Stage.h"
#include "ui/Stats.h"

namespace vastmoor {
namespace {

// The length of text fixes how many digits a slot can show. The value is what SetValue compares
// with first, and it need not match the text: slot 2 shows 1000 but holds 0, so a first value of 0
// leaves 1000 standing.
struct SlotLayout {
  float x, fromBottom;
  const char* text;
  double value;
};
// Positions from the top-left, y as the screen height minus this.
constexpr SlotLayout kSlotLayouts[FPSable::kSlots] = {
    {46, 129, "30.00", 30}, {100, 129, "0.033", 0.033}, {46, 108, "1000", 0}, {100, 108, "2000", 0},
    {46, 88, "3000", 0},    {100, 88, "4000", 0},       {46, 67, "5000", 0},  {100, 67, "6000", 0},
    {46, 46, "7000", 0},    {100, 46, "80", 0},         {46, 25, "90000", 0}};

constexpr float kRateSeconds = 0.2f;
constexpr float kSystemSeconds = 5.0f;

float realNow() {
  engine::Engine* e = engine::Engine::current();
  return e ? e->time().realtimeSinceStartup() : 0.0f;
}

}  // namespace

// Templates and values are filled here rather than in Start, so SetValue and SlotText already work
// before the fields exist.
FPSable::FPSable() {
  for (int i = 0; i < kSlots; ++i) {
    _fpsFormatString[static_cast<std::size_t>(i)] = kSlotLayouts[i].text;
    _fpsValues[static_cast<std::size_t>(i)] = kSlotLayouts[i].value;
  }
}

// The text keeps its length and the fraction is cut, not rounded. In "30.00", 7.5 gives "07.50"
// and 125 gives "25.00"; in "0.033", 0.0339 gives "0.033". The sign is dropped, and infinities and
// NaN are written as zero.
void FPSable::WriteDigits(std::string& text, double value) {
  if (!std::isfinite(value)) value = 0;
  value = std::fabs(value);
  double whole = std::floor(value);
  double fraction = value - whole;
  std::size_t dot = text.find(DOT_OPT);
  std::size_t intEnd = dot == std::string::npos ? text.size() : dot;
  // Units next to the point (or the end), zero-padded; digits beyond the width drop off.
  double rest = whole;
  for (std::size_t i = intEnd; i-- > 0;) {
    text[i] = static_cast<char>(ZERO_OPT + static_cast<int>(std::fmod(rest, 10.0)));
    rest = std::floor(rest / 10.0);
  }
  if (dot == std::string::npos) return;
  double scale = 1;
  for (std::size_t i = dot + 1; i < text.size(); ++i) {
    scale *= 10;
    text[i] = static_cast<char>(ZERO_OPT + static_cast<int>(std::fmod(std::floor(fraction * scale), 10.0)));
  }
}

// Positions are worked out once, from the screen height at this moment: at a height of 720, slot 0
// stands at y = 720 - 129 = 591.
void FPSable::Start() {
  const float h = static_cast<float>(engine::Application::instance().screenHeight());
  root_ = std::make_shared<ui::GComponent>();
  root_->setName("FPSRoot");
  root_->fairyBatching = true;
  auto text = [this](float x, float y, const std::string& s) {
    auto t = std::make_shared<ui::GTextField>();
    t->fontSize = 18;
    t->lineSpacing = 0;
    t->color = _normalColor;
    t->SetXY(x, y);
    t->setText(s);
    root_->AddChild(t);
    return t;
  };
  labels_ = text(0, h - 130, "FPS:\nGRA:\nCRE:\nMEM:\nCPU:\nRAM:");
  for (std::size_t i = 0; i < kSlots; ++i)
    _fpsTexts[i] = text(kSlotLayouts[i].x, h - kSlotLayouts[i].fromBottom, _fpsFormatString[i]);
  if (ui::GRoot* r = ui::Stage::inst().root()) r->AddChild(root_);
  const auto& info = engine::Application::instance().systemInfo();
  // Slots 8 to 10 are written once here; WriteSystemValues refreshes 2 to 7.
  SetValue(8, info.processorFrequency);
  SetValue(9, info.processorCount);
  SetValue(10, info.systemMemorySize);
  // Without this the first interval would reach back to the engine's startup, and the first rate
  // would come out too low.
  _lastUpdateTime = realNow();
}

void FPSable::Update() {
  ++_totalFrames;
  float now = realNow();
  float elapsed = now - _lastUpdateTime;
  if (elapsed <= kRateSeconds) return;
  // The average over the interval: 15 frames in 0.25 s give about 0.0167 s per frame, or 60 per
  // second. Neither division meets zero, as elapsed is above 0.2 and at least this frame was
  // counted.
  double t = static_cast<double>(elapsed) / _totalFrames;
  _totalFrames = 0;
  _lastUpdateTime = now;
  UpdateFPS(1.0 / t, t);
}

void FPSable::UpdateFPS(double fps, double frameTime) {
  if (static_cast<float>(fps) == _frameCount) return;
  _frameCount = static_cast<float>(fps);
  int target = engine::Application::instance().targetFrameRate();
  if (target == -1) target = 30;
  // The margin is strict: with a target of 30, a rate of 24 warns and 25 does not.
  bool warning = fps + 5 < target;
  SetValue(0, fps, true, warning);
  SetValue(1, frameTime, true, warning);
  float now = realNow();
  // _lastUpdateSysTime starts far in the past, so the first changed rate writes the system values
  // at once.
  if (now - _lastUpdateSysTime < kSystemSeconds) return;
  _lastUpdateSysTime = now;
  WriteSystemValues();
}

void FPSable::WriteSystemValues() {
  SetValue(2, ui::Stats::GraphicsCount);
  SetValue(3, ui::Stats::ObjectCount);
  SetValue(4, ui::Stats::LatestGraphicsCreation);
  SetValue(5, ui::Stats::LatestObjectCreation);
  struct mallinfo2 m = mallinfo2();
  constexpr double kMiB = 1024.0 * 1024.0;
  // Memory-mapped blocks are counted in neither uordblks nor arena, so hblkhd is added to both.
  // Slot 6 is then memory in use and slot 7 memory obtained from the system.
  SetValue(6, static_cast<double>(m.uordblks + m.hblkhd) / kMiB);
  SetValue(7, static_cast<double>(m.arena + m.hblkhd) / kMiB);
}

void FPSable::SetValue(int slot, double value, bool coloured, bool warning) {
  if (slot < 0 || slot >= kSlots) return;
  auto i = static_cast<std::size_t>(slot);
  if (_fpsValues[i] == value) return;
  _fpsValues[i] = value;
  WriteDigits(_fpsFormatString[i], value);
  ui::GTextField* field = _fpsTexts[i].get();
  // Before Start there is no field; the rewritten template is kept and Start builds the field from
  // it.
  if (field) field->setText(_fpsFormatString[i]);
  if (!coloured) return;
  // One colour is remembered for the whole panel.
  const ui::Color& wanted = warning ? _warningColor : _normalColor;
  if (wanted == _currColor) return;
  if (field) field->color = wanted;
  _currColor = wanted;
}

std::string FPSable::SlotText(int slot) const {
  if (slot < 0 || slot >= kSlots) return {};
  auto i = static_cast<std::size_t>(slot);
  return _fpsTexts[i] ? _fpsTexts[i]->text() : _fpsFormatString[i];
}

ui::Color FPSable::SlotColor(int slot) const {
  if (slot < 0 || slot >= kSlots || !_fpsTexts[static_cast<std::size_t>(slot)]) return _normalColor;
  return _fpsTexts[static_cast<std::size_t>(slot)]->color;
}

void FPSable::OnDestroy() {
  // root_ is null if Start never ran. Removing it takes the labels and numbers along, since they
  // are its children.
  if (root_) root_->RemoveFromParent();
}

}  // namespace vastmoor
