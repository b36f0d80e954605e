#include "host/panels.h"
