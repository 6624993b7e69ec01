// The cursor position that the prompts and the row clearing put back.
#pragma once

namespace MODULES::detail {

// The cursor column to come back to: a pending wrap (one past the last column)
// cannot be set again, so it returns to the last column.
int RestorableColumn();

}  // namespace MODULES::detail
