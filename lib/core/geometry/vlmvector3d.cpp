#include "vlmvector3d.h"
