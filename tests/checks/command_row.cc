// One row of the table of command kinds, compiled on its own by the
// command-row check (command_row.cmake): water's target finder with the
// rules named by ROW_RULES.
#include "commands/command_rows.h"
#include "engine/engine.h"
#include "parser/command_ring.h"

constexpr CommandKindRow kRow = Row<InSlot<&cEngine::waters>, ROW_RULES>(kCmdWater);
