// A decoded TOML document in the "tagged JSON" form of the toml-test
// conformance suite: tables as objects, arrays as arrays, every scalar as
// {"type": ..., "value": "<text>"}. For zt-toml and the conformance tests.
#pragma once

#include "base/json.hpp"
#include "toml/value.hpp"

namespace zt::toml {

Json to_tagged_json(const Table& table);

}  // namespace zt::toml
