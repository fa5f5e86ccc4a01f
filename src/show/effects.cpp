/*
 * Answers queries about the effects from two constant tables. Spans, references and pointers
 * returned here point into those tables, so they stay valid for the whole run; only effect_list()
 * builds a new string.
 */
#include "show/effects.h"

#include "show/show_image.h"

namespace sp {
namespace {

// The rows must stand in the order of the EffectSelector values, because selector_info() uses the
// value as an index.
constexpr EffectSelectorInfo kSelectors[] = {
    {EffectSelector::lead_in, field::kLeadInEffect, "lead_in", "lead-in"},
    {EffectSelector::opening, field::kOpeningEffect, "opening", "opening"},
    {EffectSelector::closing, field::kClosingEffect, "closing", "closing"},
};

// Each SP_EFFECT entry of effects.def becomes one row here. `key` is turned into a string, and
// `routine` is dropped, since this table only describes effects.
constexpr Effect kEffects[] = {
#define SP_EFFECT(selector, code, key, routine, name, description) \
  {EffectSelector::selector, code, #key, name, description},
#include "show/effects.def"
#undef SP_EFFECT
};

}  // namespace

std::span<const EffectSelectorInfo> effect_selectors() {
  return kSelectors;
}

const EffectSelectorInfo& selector_info(EffectSelector selector) {
  return kSelectors[static_cast<int>(selector)];
}

std::span<const Effect> effects() {
  return kEffects;
}

const Effect* find_effect(EffectSelector selector, u8 code) {
  for (const Effect& e : kEffects) {
    if (e.selector == selector && e.code == code) return &e;
  }
  return nullptr;
}

std::string effect_list(EffectSelector selector) {
  std::string list;
  for (const Effect& e : kEffects) {
    if (e.selector != selector) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(e.code);
    list += ' ';
    list += e.name;
  }
  return list;
}

}  // namespace sp
