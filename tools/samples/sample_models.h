// The sample theme's models: for each model name of the replacement list a small model of
// its kind that references its texture the way the game's own models of that kind do.
#pragma once

#include <string>

#include "tools/mdx/mdx.h"

namespace tools {

enum class ModelKind { Tree, CanopyTree, Shrub, Mushrooms, Flower, SightBlocker };

// The kind a doodad's name says it is; trees for names this list does not know.
ModelKind modelKindOf(const std::string& name);

// The model for `name`: its shape comes from its kind and the digit in its name, so the
// variations of one doodad differ.
Model sampleModel(const std::string& name);

}  // namespace tools
