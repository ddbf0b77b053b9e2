#include "vlmtextformat.h"

// The text format is a value class defined in its header.
