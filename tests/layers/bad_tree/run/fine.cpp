// Includes from below only: no complaint.
#include "base/faults.h"
#include "model/real.h"
