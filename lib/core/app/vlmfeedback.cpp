// VlmFeedback is written inline in its header; this source gives the class its translation
// unit (and its meta-object code a home).
#include "vlmfeedback.h"
