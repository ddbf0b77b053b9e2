#include "vlmdataprovider.h"

QString VlmDataProvider::SUBLAYER_SEPARATOR = QStringLiteral( "!!::!!" );
