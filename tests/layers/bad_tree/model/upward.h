// A model file that reaches up into the run layer.
#pragma once

#include "model/real.h"
#include "run/simulation.h"
