// The effects of the three selectors, from the one table of them (effects.def): which codes each
// selector lists, and the words that name and describe them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "pc/types.h"

namespace sp {

// The three selectors of the player sequence, each reading one byte field of the show.
enum class EffectSelector : u8 { lead_in, opening, closing };

struct EffectSelectorInfo {
  EffectSelector selector;
  u16 field;              // the data offset of the code it reads
  std::string_view key;   // its key in show.toml's [effects] and in `info --json`
  std::string_view name;  // "lead-in", "opening", "closing"
};

struct Effect {
  EffectSelector selector;
  u8 code;
  std::string_view key;
  std::string_view name;
  std::string_view description;
};

std::span<const EffectSelectorInfo> effect_selectors();
const EffectSelectorInfo& selector_info(EffectSelector selector);

// Every effect of the table, in its order.
std::span<const Effect> effects();

// The effect that `selector` runs for `code`, or nullptr when it does nothing for that code.
const Effect* find_effect(EffectSelector selector, u8 code);

// "1 at once, 2 fade in from black, ...": the codes of `selector` with their names.
std::string effect_list(EffectSelector selector);

}  // namespace sp
