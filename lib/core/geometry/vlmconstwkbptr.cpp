#include "vlmconstwkbptr.h"
