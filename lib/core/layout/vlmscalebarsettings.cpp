#include "vlmscalebarsettings.h"

// The scale bar settings are a value class defined in its header.
