/*
 * Instantiates the zero-current template in checked arithmetic.
 */
#include "model/current_balance.h"

namespace cell {

// The temporary CheckedCell lives until ZeroCurrent returns, keeping the references in inputs()
// valid.
Real CurrentBalance(const ModelState& s, Real u) { return ZeroCurrent(CheckedCellOf(s).inputs(), u); }

}  // namespace cell
