// The model catalog as Codex and CC Switch receive it: the bytes of the model
// catalog file and CC Switch's own model form. Included by the sync. Both read
// a catalog that passed validate_policy and change nothing in it.
#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"

namespace zt {

// The whole catalog in the pretty JSON form: two spaces, every object's members
// in ascending byte order at every depth, arrays in their order, no trailing
// newline. The same catalog always gives the same bytes, whatever member order
// the relay used. No value when a string of it is not valid UTF-8.
std::optional<std::string> model_catalog_file_bytes(const Json& catalog);

// One model in CC Switch's form: exactly the eight members `model`,
// `displayName`, `contextWindow`, `defaultReasoningLevel`, `inputModalities`,
// `supportsParallelToolCalls`, `baseInstructions`, `reasoningLevels`, each
// null when its source is missing. Never fails.
Json to_cc_switch_model(const Json& model);

// {"models": [to_cc_switch_model of each of the catalog's models, in order]}:
// the value of CC Switch's `modelCatalog`.
Json modelCatalog(const Json& catalog);

}  // namespace zt
