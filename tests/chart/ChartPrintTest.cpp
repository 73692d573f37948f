#include "ChartFixtures.h"
