// SPDX-License-Identifier: MIT
#pragma once

#include "grid.h"

namespace Rules {

/// The move: every tile slides as far as it can toward the edge named by Dir, two equal tiles
/// that meet become one of twice the value, and each merged value is added to Total. A tile
/// takes part in at most one merge per move, and pairs form from the leading edge onward.
/// A Dir outside 1..4 changes nothing. Only field positions are read and written.
void SlideAndMerge(Grid& Field, Score& Total, Direction Dir);

} // namespace Rules
