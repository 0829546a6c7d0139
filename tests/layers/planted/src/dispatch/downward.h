// A dispatch header that uses the service layer below it: allowed.
#pragma once
#include "service/env.h"
