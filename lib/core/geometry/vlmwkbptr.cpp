#include "vlmwkbptr.h"
