#pragma once
// The JSON strings and numbers of tarvo-batch are the core's, one escaping rule for all.
#include "export/Json.h"
