#include "vlmsurface.h"
