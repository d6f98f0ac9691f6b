// A sweep file that includes its sibling layer.
#include "plot/resp_parser.h"
#include "run/set_up.h"
