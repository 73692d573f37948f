#include "engine/ChordProcessor.h"
