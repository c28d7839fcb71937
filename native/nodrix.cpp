// nodrix entry points.

#include "nodrix.h"
