#include "ProcessorTestAccess.h"
