// What the utility modules share among themselves.
#pragma once

namespace MODULES::detail {

// The cursor column to come back to: a pending wrap (one past the last column)
// cannot be set again, so it returns to the last column.
int RestorableColumn();

}  // namespace MODULES::detail
