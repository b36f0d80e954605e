#include "platform/fault_injection.h"
