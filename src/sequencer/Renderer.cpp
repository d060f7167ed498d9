#include "Renderer.h"
