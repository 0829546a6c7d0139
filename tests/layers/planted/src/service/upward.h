// A service header that reaches up into dispatch: the layer check must name it.
#pragma once
#include "dispatch/cpu_type.h"
