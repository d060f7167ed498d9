#include "SystemFolder.h"
