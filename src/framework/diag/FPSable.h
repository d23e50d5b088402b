#pragma once
// A small live statistics panel in the UI layer: frame rate and time, UI toolkit counts,
// memory, processor and RAM. Its numbers are written into fixed template strings in place, so
// a frame allocates nothing.
#include <array>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "ui/Types.h"

namespace ui {
class GComponent;
class GTextField;
}  // namespace ui

namespace vastmoor {

class FPSable : public engine::Cloneable<FPSable, engine::Behaviour> {
 public:
  static constexpr char DOT_OPT = '.';
  static constexpr char ZERO_OPT = '0';
  static constexpr int kSlots = 11;

  FPSable();

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Writes a value into a slot: nothing when it equals the slot's value; else the template's
  // digits are rewritten in place, and with `warning` set the colour follows (below the target
  // rate: the warning colour). Slots outside 0-10 are ignored.
  void SetValue(int slot, double value, bool coloured = false, bool warning = false);
  // A rate update with fps = 1 / t and t the seconds per frame.
  void UpdateFPS(double fps, double frameTime);

  // Writes the template digits of `value` into `text` in place.
  static void WriteDigits(std::string& text, double value);

  ui::Color _normalColor{1, 1, 1, 1};
  ui::Color _warningColor{1, 0, 0, 1};
  ui::Color _currColor{0, 0, 0, 0};
  std::array<std::shared_ptr<ui::GTextField>, kSlots> _fpsTexts;
  std::array<std::string, kSlots> _fpsFormatString;
  std::array<double, kSlots> _fpsValues{};
  float _frameCount = 0;
  float _lastUpdateTime = 0;
  float _lastUpdateSysTime = -1e9f;
  int _totalFrames = 0;

  // The slot's text as shown.
  std::string SlotText(int slot) const;
  ui::Color SlotColor(int slot) const;
  ui::GComponent* root() const { return root_.get(); }

 private:
  std::shared_ptr<ui::GComponent> root_;
  std::shared_ptr<ui::GTextField> labels_;
  void WriteSystemValues();
};

}  // namespace vastmoor
