#include "PitchTable.h"
