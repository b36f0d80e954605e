#include "platform/events.h"
